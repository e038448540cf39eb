#include "verified_write.h"

#include <QDateTime>

#include "input_checks/shown_text.h"
#include "snapshots.h"
#include "write_report.h"

namespace {

// What the adapter held before a write, kept: the snapshot, and the command that loads it.
struct WayBack {
    QString snapshot;
    QString command;
};

// Keeps what the adapter holds before `command` writes to it.
Result<WayBack> keepTheWayBack(const AdapterSession& session, const QString& command,
                               const AdapterRequest& adapter,
                               const SessionEnvironment& environment) {
    const Result<QString> snapshot =
        keepSnapshot(calibrationOf(session, environment.program), command, environment.stateFolder);
    if (!snapshot)
        return Problem{snapshot.problem().text +
                       QStringLiteral("\nnothing was written: what the adapter holds could not be "
                                      "kept first")};
    QString wayBack = QStringLiteral("shifterctl ");
    // The adapter named as the user named it.
    if (!adapter.path.isEmpty())
        wayBack += QStringLiteral("--device %1 ").arg(shellWord(adapter.path));
    if (!adapter.serial.isEmpty())
        wayBack += QStringLiteral("--serial %1 ").arg(shellWord(adapter.serial));
    return WayBack{*snapshot, wayBack + QStringLiteral("load %1").arg(shellWord(*snapshot))};
}

// A write that failed keeps its report beside the snapshot, for when standard error is gone.
Problem keptReport(Problem problem, const WayBack& wayBack) {
    if (const Result<> kept = keepWriteReport(wayBack.snapshot, problem.text); !kept)
        problem.text += QStringLiteral("\n(this report could not be kept beside the snapshot: %1)")
                            .arg(kept.problem().text);
    return problem;
}

// Compares what was written with what the adapter reads back; every difference is a failure.
Result<> verify(const VerifiedWrite& write, const AdapterValues& readBack, const QString& wayBack) {
    QStringList differences;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        if (write.lines.*definition.member != readBack.lines.*definition.member)
            differences << QStringLiteral("%1: wrote %2, read back %3")
                               .arg(QLatin1String(definition.name))
                               .arg(write.lines.*definition.member)
                               .arg(readBack.lines.*definition.member);
    if (write.model && write.model != readBack.model)
        differences << QStringLiteral("model: wrote %1, read back %2")
                           .arg(modelName(write.model), modelName(readBack.model));
    if (differences.isEmpty()) return {};
    differences << QStringLiteral("verification failed: the adapter does not hold what was written")
                << mixAndWayBack(wayBack).chopped(1);
    return Problem{differences.join(u'\n'), Failure::NoAnswer};
}

}  // namespace

Calibration calibrationOf(const AdapterSession& session, const QString& program) {
    const AdapterValues values = session.values();
    return {values.lines, values.model.value_or(0), session.identity(),
            QDateTime::currentDateTimeUtc(), program};
}

Result<> writeAndVerify(AdapterSession& session, const VerifiedWrite& write,
                        const AdapterRequest& adapter, const SessionEnvironment& environment) {
    const Result<WayBack> wayBack = keepTheWayBack(session, write.command, adapter, environment);
    if (!wayBack) return wayBack.problem();
    if (Result<> sent = session.send(write.reports, ReadAfter::Everything,
                                     {wayBack->command, reportFileOf(wayBack->snapshot)});
        !sent)
        return keptReport(sent.problem(), *wayBack);
    if (Result<> verified = verify(write, session.values(), wayBack->command); !verified)
        return keptReport(verified.problem(), *wayBack);
    return {};
}
