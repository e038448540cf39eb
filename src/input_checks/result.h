#pragma once
// The one way a step below the commands and the window says how it went: a value, or the problem
// that kept it from one, in the words the user reads. The problem's kind lets the top choose
// what to do (shifterctl's exit code); only the top prints. Plain data; any thread.

#include <QString>
#include <type_traits>
#include <utility>
#include <variant>

enum class Failure {
    Usage,      // the user must choose: several adapters match
    NoAdapter,  // none is there, it cannot be opened, or it went away
    NoAnswer,   // it did not answer, a write stopped part-way, or verification failed
    BadInput,   // a bad file or value, or a file that cannot be written
};

struct Problem {
    // One or more lines, without the last line's end.
    QString text;
    Failure failure = Failure::BadInput;
};

// A value, or a problem. Result<> says only whether it worked.
template <class Value = std::monostate>
class [[nodiscard]] Result {
public:
    Result() requires std::is_same_v<Value, std::monostate>
    = default;
    Result(Value value) : outcome_(std::move(value)) {}
    Result(Problem problem) : outcome_(std::move(problem)) {}

    bool ok() const { return std::holds_alternative<Value>(outcome_); }
    explicit operator bool() const { return ok(); }

    const Value& value() const& { return std::get<Value>(outcome_); }
    Value& value() & { return std::get<Value>(outcome_); }
    const Value& operator*() const& { return value(); }
    const Value* operator->() const { return &value(); }
    const Problem& problem() const { return std::get<Problem>(outcome_); }

private:
    std::variant<Value, Problem> outcome_;
};
