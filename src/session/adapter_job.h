#pragma once
// A piece of work on the adapter that runs on the event loop and never waits: it is started, the
// event loop runs its steps, and it ends once, with its result. The window lets its own event
// loop run it; a command waits for its end in a loop of its own (AdapterSession::await). GUI
// thread only.

#include <QObject>
#include <optional>

#include "input_checks/result.h"

// The result a job ends with: Result<> under a name that moc reads as one type.
using JobResult = Result<>;

class AdapterJob : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isFinished() const { return result_.has_value(); }
    // Once finished.
    const JobResult& result() const { return *result_; }

signals:
    // Emitted once. A job may end inside the call that starts it (nothing can be sent, or the
    // link is closing): connect before starting.
    void finished(const JobResult& result);

protected:
    void finish(JobResult result) {
        result_ = std::move(result);
        emit finished(*result_);
    }

private:
    std::optional<JobResult> result_;
};
