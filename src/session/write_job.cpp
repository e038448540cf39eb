/*
 * Sends planned reports as one sequence, adds the requested reads and finishes when their answers
 * are in or the time for them is up. start() builds the steps, whose callbacks update a Shared
 * state; the sender's signals cover the reads, and sequenceEnded() either reports a failed send or
 * begins the wait. From there checkAnswers() ends the job well and answersLate() ends it with a
 * problem. Shared also holds the guard with the text for a second signal, which is dropped before
 * each finish().
 */
#include "write_job.h"

#include <QFile>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>

#include "adapter/line_reports.h"
#include "input_checks/shown_text.h"
#include "interruption.h"

namespace {

// How often the wait for the answers looks at them. Replies arrive as queued calls, so the loop
// runs between looks anyway.
constexpr int ANSWER_CHECK_INTERVAL_MS = 10;

}  // namespace

// How the sequence is going, kept up to date by its steps, which may outlive the job.
struct WriteJob::Shared {
    WriteProgress write;
    std::optional<QString> failedSend;  // what the report that could not be sent writes
    // What a second signal says; gone once the job has ended.
    std::unique_ptr<WriteInProgress> guard = std::make_unique<WriteInProgress>();
    QString shownPath;
    QString wayBack;

    // The text is rebuilt at each change of progress, so that it is ready before a signal comes.
    // After the job has dropped the guard, a step still running does nothing here.
    void prepareReportIfStopped() const {
        if (!guard) return;
        guard->setReportIfStopped(partialWriteReport(
            shownPath, write, QStringLiteral("stopped by a second signal"), wayBack));
    }
};

WriteJob::WriteJob(AdapterLink& link, WriteSettings settings, QObject* parent)
    : AdapterJob(parent), link_(link), settings_(std::move(settings)) {
    check_.setInterval(ANSWER_CHECK_INTERVAL_MS);
    connect(&check_, &QTimer::timeout, this, &WriteJob::checkAnswers);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &WriteJob::answersLate);
}

WriteJob::~WriteJob() = default;

void WriteJob::start(const std::vector<PlannedReport>& reports, ReadAfter readAfter,
                     const UndoOfWrite& undo) {
    // Each start gets a fresh Shared, and with it a new guard; the steps hold it by shared_ptr, so
    // it lasts as long as they do.
    shared_ = std::make_shared<Shared>();
    shared_->guard->setReportFile(QFile::encodeName(undo.reportFile));
    shared_->shownPath = settings_.shownPath;
    shared_->wayBack = undo.command;
    for (const PlannedReport& report : reports) shared_->write.reports << report.description;
    reportCount_ = reports.size();
    readAfter_ = readAfter;

    Sequence sequence;
    // Becomes null when the job is destroyed, which the steps check before they call it.
    const QPointer<WriteJob> job(this);
    for (std::size_t index = 0; index < reports.size(); ++index) {
        SequenceStep step;
        step.gapBefore = true;
        step.build = [bytes = reports[index].bytes] { return bytes; };
        // The first report goes out before run() has said the sequence's id: each write shows
        // itself as it goes out.
        step.goingOut = [shared = shared_, job, index, count = reports.size(),
                         what = reports[index].description] {
            if (job)
                job->showProgress(
                    QStringLiteral("writing %1 (%2 of %3)").arg(what).arg(index + 1).arg(count));
            // Between going out and returning, nobody can tell whether this report arrived; a stop
            // in that span must say so.
            shared->write.inDoubt = true;
            shared->prepareReportIfStopped();
        };
        // reached counts reports, not indexes: when the step at index 2 is sent, it becomes 3. A
        // failed send leaves it at the count before and names the report in failedSend.
        step.onSent = [shared = shared_, index, what = reports[index].description](bool sent) {
            shared->write.inDoubt = false;
            if (sent) shared->write.reached = index + 1;
            if (!sent) shared->failedSend = what;
            shared->prepareReportIfStopped();
            return sent;
        };
        sequence.steps.push_back(std::move(step));
    }
    sequence.onFinished = [job] {
        if (job) job->sequenceEnded();
    };
    if (readAfter != ReadAfter::Nothing) {
        Sequence reads =
            readAfter == ReadAfter::Model ? link_.watchedModelRead() : link_.watchedReadBack();
        // Keeps the gap between the last write and the first read, and delays the first read when
        // there are no writes.
        reads.steps.front().gapBefore = true;
        sequence.append(std::move(reads));
    }
    // The steps beyond the reports are the reads: 10 steps with 4 reports make 6 reads.
    readCount_ = sequence.steps.size() - reports.size();
    shared_->prepareReportIfStopped();

    // The reads follow the writes and a report gap, so none goes out before run() has said the
    // sequence's id.
    connect(&link_.sender(), &ReportSender::stepGoingOut, this, &WriteJob::showReadProgress);
    connect(&link_.sender(), &ReportSender::stepReturned, this, &WriteJob::noteReadReturned);
    id_ = link_.sender().run(std::move(sequence));
}

// Steps count from 0 with the writes first, so after 4 reports step 4 is the first read and is
// shown as 1. While id_ is 0 the sequence is not known yet, and signals of other sequences on the
// same sender are turned away too.
bool WriteJob::isRead(SequenceId sequence, int step) const {
    return id_ != 0 && sequence == id_ && static_cast<std::size_t>(step) >= reportCount_;
}

void WriteJob::showReadProgress(SequenceId sequence, int step) {
    if (!isRead(sequence, step)) return;
    showProgress(QStringLiteral("reading back (%1 of %2)")
                     .arg(static_cast<std::size_t>(step) - reportCount_ + 1)
                     .arg(readCount_));
}

// The appended reads do not have the onSent of the writes, so their failed sends are noted through
// this signal.
void WriteJob::noteReadReturned(SequenceId sequence, int step, bool sent) {
    if (isRead(sequence, step) && !sent) shared_->failedSend = QStringLiteral("a read request");
}

// The sequence always comes to its end, each send returning; a send that blocks for long still
// counts, so only the answers after its last report have a time limit.
void WriteJob::sequenceEnded() {
    disconnect(&link_.sender(), nullptr, this, nullptr);
    clearProgress();
    // A lost device explains the failure better than the report that failed, so the text about
    // that report is used only while the adapter is still plugged in.
    if (shared_->failedSend) {
        const HidDevice* device = link_.device();
        const QString why = device == nullptr || !device->isPluggedIn()
                                ? lostAdapterText(device, QStringLiteral("the adapter"))
                                : QStringLiteral("could not send %1").arg(*shared_->failedSend);
        shared_->guard.reset();
        finish(
            Problem{partialWriteReport(settings_.shownPath, shared_->write, why, shared_->wayBack)
                        .chopped(1),
                    Failure::NoAnswer});
        return;
    }
    // Answers can have come while the sequence was still running, so after setting up the signal,
    // the regular look and the deadline, one look is taken at once. With ReadAfter::Nothing that
    // look ends the job.
    connect(&link_, &AdapterLink::readBackAnswered, this, &WriteJob::checkAnswers);
    check_.start();
    deadline_.start(settings_.replyTimeoutMs);
    checkAnswers();
}

void WriteJob::checkAnswers() {
    // The signal, the timer and the direct call all lead here, so a call after the end must do
    // nothing.
    if (isFinished()) return;
    if (readAfter_ != ReadAfter::Nothing && !link_.readsAnswered()) return;
    check_.stop();
    deadline_.stop();
    shared_->guard.reset();
    finish({});
}

void WriteJob::answersLate() {
    check_.stop();
    // Without a modelReported function the model counts as told and is not listed as missing.
    const bool modelReported = !settings_.modelReported || settings_.modelReported();
    Problem problem = noAnswerFrom(
        link_, settings_.shownPath,
        QStringLiteral("the read-back after the write: ") + missingAnswers(link_, modelReported));
    // This point is reached only when no send failed, so the values did go out; what is lacking is
    // the proof.
    problem.text += QStringLiteral("\nevery value reached the adapter, but none was verified");
    if (!shared_->wayBack.isEmpty())
        problem.text += QStringLiteral("; to restore what it held before: ") + shared_->wayBack;
    shared_->guard.reset();
    finish(std::move(problem));
}

void WriteJob::showProgress(const QString& text) {
    if (!settings_.showProgress) return;
    settings_.showProgress(text);
    progressShown_ = true;
}

// The exchange makes clearing happen once, and only if a line was shown, so a job without progress
// never sends an empty text.
void WriteJob::clearProgress() {
    if (!std::exchange(progressShown_, false)) return;
    settings_.showProgress({});
}

QString lostAdapterText(const HidDevice* device, const QString& adapter) {
    // A missing device gives an empty failure and so reads as unplugged, as does a device that has
    // no read failure to tell.
    const std::string failure = device != nullptr ? device->readFailure() : std::string();
    if (failure.empty()) return QStringLiteral("%1 was unplugged").arg(adapter);
    return QStringLiteral("reading from %1 failed: %2")
        .arg(adapter, printable(QString::fromStdString(failure)));
}

Problem noAnswerFrom(const AdapterLink& link, const QString& shownPath, const QString& what) {
    const HidDevice* device = link.device();
    // A lost adapter takes precedence: `what` is then left out, and the failure kind is NoAdapter
    // instead of NoAnswer.
    if (device == nullptr || !device->isPluggedIn())
        return {lostAdapterText(device, QStringLiteral("the adapter at %1").arg(shownPath)),
                Failure::NoAdapter};
    return {QStringLiteral("the adapter at %1 did not answer %2").arg(shownPath, what),
            Failure::NoAnswer};
}

QString missingAnswers(AdapterLink& link, bool modelReported) {
    static constexpr std::array<std::pair<Line, const char*>, 4> LINE_REPLIES{{
        {Line::GearUp, "no gear lines"},
        {Line::SeqUp, "no sequential lines"},
        {Line::Left, "no left line"},
        {Line::Right, "no right line"},
    }};
    QStringList missing;
    // One line stands for the reply that carries it: the reply is missing while one of the lines
    // it brings is still awaited. With none awaited and the model told, the list stays empty and
    // the text says the answers were late.
    for (const auto& [line, text] : LINE_REPLIES)
        if ((link.linesAwaited() & reportOf(line).arrived) != 0) missing << QLatin1String(text);
    if (!modelReported) missing << QStringLiteral("no model");
    return missing.isEmpty() ? QStringLiteral("its answers came too late")
                             : missing.join(QStringLiteral(", "));
}
