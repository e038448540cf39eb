/*
 * Runs a write as a chain of jobs: the values held before go to a snapshot, a WriteJob sends the
 * reports and reads back, and the answers are compared with what was wanted. start() needs the
 * earlier values in hand; startAfterReading() gets them from a WriteJob without reports, whose end
 * leads through readDone() into start(). A VerifiedWrite carries both the reports to send and the
 * lines and model to expect, so the two must be built from the same values. Once the snapshot
 * exists, a failure passes through failKept(), which stores its text beside the snapshot.
 */
#include "verified_write.h"

#include <QDateTime>

#include "input_checks/line_checks.h"
#include "input_checks/shown_text.h"
#include "shifter/shifter_models.h"
#include "snapshots.h"
#include "write_report.h"

namespace {

// What the adapter held before a write, kept: the snapshot, and the command that loads it.
struct WayBack {
    QString snapshot;
    QString command;
};

// Keeps what the adapter holds before `command` writes to it.
Result<WayBack> keepTheWayBack(const Calibration& before, const QString& command,
                               const WayBackSettings& settings) {
    const Result<QString> snapshot = keepSnapshot(before, command, settings.stateFolder);
    if (!snapshot)
        return Problem{snapshot.problem().text +
                       QStringLiteral("\nnothing was written: what the adapter holds could not be "
                                      "kept first")};
    // With path /dev/hidraw3 and no serial the command becomes "shifterctl --device /dev/hidraw3
    // load <snapshot>"; when path and serial are both given, both options appear. User-supplied
    // words and the snapshot path go through shellWord because the result is a command line.
    QString wayBack = QStringLiteral("shifterctl ");
    // The adapter named as the user named it.
    const AdapterRequest& adapter = settings.adapter;
    if (!adapter.path.isEmpty())
        wayBack += QStringLiteral("--device %1 ").arg(shellWord(adapter.path));
    if (!adapter.serial.isEmpty())
        wayBack += QStringLiteral("--serial %1 ").arg(shellWord(adapter.serial));
    return WayBack{*snapshot, wayBack + QStringLiteral("load %1").arg(shellWord(*snapshot))};
}

// Compares what was written with what the adapter reads back; every difference is a failure.
Result<> verify(const VerifiedWrite& write, const AdapterValues& readBack, const QString& wayBack) {
    // Differences are collected to the end instead of stopping at the first, so one report shows
    // each line that went wrong.
    QStringList differences;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        if (write.lines.*definition.member != readBack.lines.*definition.member)
            differences << QStringLiteral("%1: wrote %2, read back %3")
                               .arg(QLatin1String(definition.name))
                               .arg(write.lines.*definition.member)
                               .arg(readBack.lines.*definition.member);
    // An empty write.model means that no model was sent, so whatever the adapter reports is
    // accepted.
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
    // A model the session does not know is stored as code 0.
    const AdapterValues values = session.values();
    return {values.lines, values.model.value_or(0), session.identity(),
            QDateTime::currentDateTimeUtc(), program};
}

Calibration calibrationOf(const AdapterLink& link, const protocol::AdapterIdentity& identity,
                          const QString& program) {
    return {readBackPositions(link.state()), link.state().modelCode, identity,
            QDateTime::currentDateTimeUtc(), program};
}

VerifiedWrite loadingOf(const Calibration& calibration) {
    // A non-empty keptBefore is what marks a snapshot. For a code findShifterModel() does not
    // know, a snapshot still sends the model report and expects that code back; another
    // calibration sends the lines alone and leaves the model empty, so verify() skips it.
    const bool snapshot = !calibration.keptBefore.isEmpty();
    // A snapshot restores the adapter's own model code, whatever it was.
    const bool writesModel = snapshot || findShifterModel(calibration.model) != nullptr;
    std::vector<PlannedReport> reports;
    if (writesModel) reports.push_back(modelReport(calibration.model));
    for (PlannedReport& report : allLineReports(calibration.lines))
        reports.push_back(std::move(report));
    return {QStringLiteral("load"), std::move(reports), calibration.lines,
            writesModel ? std::optional(calibration.model) : std::nullopt};
}

Result<VerifiedWrite> writingOfLines(const QString& command, const LinePositions& lines) {
    // Refusal comes before a report is built, and lists each message on its own line.
    if (QStringList refused = refusedValues(lines); !refused.isEmpty()) {
        refused << QStringLiteral("nothing was written");
        return Problem{refused.join(u'\n')};
    }
    return VerifiedWrite{command, allLineReports(lines), lines, std::nullopt};
}

VerifiedWriteJob::VerifiedWriteJob(AdapterLink& link, WriteSettings write, WayBackSettings wayBack,
                                   QObject* parent)
    : AdapterJob(parent),
      link_(link),
      writeSettings_(std::move(write)),
      wayBackSettings_(std::move(wayBack)) {}

VerifiedWriteJob::~VerifiedWriteJob() = default;

// The write is copied because written() compares against it after this call has returned;
// readDone() passes write_ itself, for which the assignment changes nothing. When the snapshot
// cannot be kept, the job finishes inside this call and no WriteJob is made.
void VerifiedWriteJob::start(const VerifiedWrite& write, const Calibration& before) {
    write_ = write;
    const Result<WayBack> wayBack = keepTheWayBack(before, write.command, wayBackSettings_);
    if (!wayBack) {
        finish(wayBack.problem());
        return;
    }
    snapshot_ = wayBack->snapshot;
    wayBack_ = wayBack->command;
    // The signal is connected before the start so that the end cannot be missed. The WriteJob also
    // gets the way back and the report path, for a write that is stopped part-way.
    writing_ = std::make_unique<WriteJob>(link_, writeSettings_);
    connect(writing_.get(), &AdapterJob::finished, this, &VerifiedWriteJob::written);
    writing_->start(write.reports, ReadAfter::Everything, {wayBack_, reportFileOf(snapshot_)});
}

void VerifiedWriteJob::startAfterReading(const VerifiedWrite& write,
                                         const protocol::AdapterIdentity& identity) {
    write_ = write;
    identity_ = identity;
    // With no reports, the WriteJob performs the read-back alone.
    reading_ = std::make_unique<WriteJob>(link_, writeSettings_);
    connect(reading_.get(), &AdapterJob::finished, this, &VerifiedWriteJob::readDone);
    reading_->start({}, ReadAfter::Everything);
}

void VerifiedWriteJob::readDone(const JobResult& read) {
    if (!read) {
        // The WriteJob's own problem is replaced because its text speaks of a write, such as
        // values that reached the adapter, while here none has been sent.
        Problem problem = noAnswerFrom(link_, writeSettings_.shownPath,
                                       QStringLiteral("the read-back before the write"));
        problem.text += QStringLiteral("\nnothing was written");
        finish(std::move(problem));
        return;
    }
    start(write_, calibrationOf(link_, identity_, wayBackSettings_.program));
}

void VerifiedWriteJob::written(const JobResult& sent) {
    if (!sent) {
        failKept(sent.problem());
        return;
    }
    // The WriteJob succeeded with ReadAfter::Everything, so the link's state now holds the answers
    // to the read-back.
    const AdapterValues readBack{readBackPositions(link_.state()), link_.state().modelCode};
    if (Result<> verified = verify(write_, readBack, wayBack_); !verified) {
        failKept(verified.problem());
        return;
    }
    finish({});
}

// A write that failed keeps its report beside the snapshot, for when standard error is gone.
void VerifiedWriteJob::failKept(Problem problem) {
    // Failing to store the report does not hide the first problem: the note is added to its text
    // and the job still ends with it.
    if (const Result<> kept = keepWriteReport(snapshot_, problem.text); !kept)
        problem.text += QStringLiteral("\n(this report could not be kept beside the snapshot: %1)")
                            .arg(kept.problem().text);
    finish(std::move(problem));
}

Result<> writeAndVerify(AdapterSession& session, const VerifiedWrite& write,
                        const AdapterRequest& adapter, const SessionEnvironment& environment) {
    VerifiedWriteJob job(session.link(), session.writeSettings(),
                         {adapter, environment.program, environment.stateFolder});
    job.start(write, calibrationOf(session, environment.program));
    return session.await(job);
}
