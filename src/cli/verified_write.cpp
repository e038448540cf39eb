/*
 * Keeps the adapter's present values, sends the planned reports and checks the result. The
 * restoring command ties the steps together: when it is empty the write stops before anything is
 * sent, otherwise both the send and the check receive it. The session's values are the old state
 * before the send and the read-back state after it, so the order of the steps matters.
 */
#include "verified_write.h"

#include <QDateTime>

#include "command_line.h"
#include "input_checks/shown_text.h"
#include "snapshots.h"
#include "write_report.h"

namespace {

// Keeps what the adapter holds before `command` writes to it; the command that restores it, or
// an empty string when it could not be kept (said on `err`).
QString keepTheWayBack(const AdapterSession& session, const QString& command,
                       const Invocation& invocation, CliEnvironment& environment) {
    // Must come before the send: calibrationOf() takes the session's current values, which the
    // read-back afterwards replaces.
    const SnapshotOrProblem snapshot =
        keepSnapshot(calibrationOf(session), command, environment.stateFolder);
    if (!snapshot.problem.isEmpty()) {
        environment.err
            << snapshot.problem
            << "\nnothing was written: what the adapter holds could not be kept first\n";
        return {};
    }
    // The text is never empty from here on, so an empty result can only mean that no snapshot was
    // kept.
    QString wayBack = QStringLiteral("shifterctl ");
    // The adapter named as the user named it.
    if (!invocation.adapter.path.isEmpty())
        wayBack += QStringLiteral("--device %1 ").arg(shellWord(invocation.adapter.path));
    if (!invocation.adapter.serial.isEmpty())
        wayBack += QStringLiteral("--serial %1 ").arg(shellWord(invocation.adapter.serial));
    return wayBack + QStringLiteral("load %1").arg(shellWord(snapshot.path));
}

// Compares what was written with what the adapter reads back; every difference is a failure.
ExitCode verify(const VerifiedWrite& write, const AdapterValues& readBack, const QString& wayBack,
                QTextStream& err) {
    bool same = true;
    for (const LineDefinition& definition : LINE_DEFINITIONS) {
        if (write.lines.*definition.member == readBack.lines.*definition.member) continue;
        err << definition.name << ": wrote " << write.lines.*definition.member << ", read back "
            << readBack.lines.*definition.member << '\n';
        same = false;
    }
    // Without a model in `write` the check is skipped. With one, a read-back that has no model
    // counts as a difference too, since an empty optional never equals a set one.
    if (write.model && write.model != readBack.model) {
        err << "model: wrote " << modelName(write.model) << ", read back "
            << modelName(readBack.model) << '\n';
        same = false;
    }
    if (same) return EXIT_OK;
    err << "verification failed: the adapter does not hold what was written\n"
        << mixAndWayBack(wayBack);
    return EXIT_NO_ANSWER;
}

}  // namespace

Calibration calibrationOf(const AdapterSession& session) {
    const AdapterValues values = session.values();
    // A session without a model value is recorded as model 0.
    return {values.lines, values.model.value_or(0), session.identity(),
            QDateTime::currentDateTimeUtc(), programVersionText()};
}

ExitCode writeAndVerify(AdapterSession& session, const VerifiedWrite& write,
                        const Invocation& invocation, CliEnvironment& environment) {
    const QString wayBack = keepTheWayBack(session, write.command, invocation, environment);
    if (wayBack.isEmpty()) return EXIT_BAD_INPUT;
    // A failed send returns its own code, so verify() runs only on values read after a send that
    // succeeded.
    if (const ExitCode code = session.send(write.reports, ReadAfter::Everything, wayBack);
        code != EXIT_OK)
        return code;
    return verify(write, session.values(), wayBack, environment.err);
}
