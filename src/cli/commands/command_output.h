#pragma once
// What several commands print alike: a step's failure on standard error with its exit code, the
// stored lines as name and value, the model as JSON, what a write put on the adapter; and the
// start that every reading command shares. GUI thread only.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/cli_environment.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "input_checks/result.h"
#include "session/adapter_session.h"

// EXIT_OK when the step worked; else its problem, printed on `err`, and the problem's exit code.
template <class Value>
ExitCode printedOutcome(const Result<Value>& result, QTextStream& err) {
    if (result) return EXIT_OK;
    err << result.problem().text << '\n';
    return exitCodeOf(result.problem().failure);
}

// "0.5", "3": a time in seconds, as the messages give it.
QString durationText(std::chrono::milliseconds time);

// Standard input, for a file given as "-"; refused when it is closed.
Result<QIODevice*> standardInputFile(const CliEnvironment& environment);

// Opens the adapter and waits for what it stores, as every reading command starts.
Result<> openAndRead(AdapterSession& session, const Invocation& invocation);

// A row for each line: its name and its value.
std::vector<QStringList> lineFields(const LinePositions& lines);

// The model as JSON: its name, or "unknown", and its code; none when the adapter did not say.
QJsonObject modelJson(std::optional<std::uint8_t> code);

// What a write put on the adapter: JSON, or the sentence `done`.
void printWritten(const Invocation& invocation, const AdapterSession& session,
                  const QString& command, const QJsonObject& wrote, bool verified,
                  const QString& done, QTextStream& out);
