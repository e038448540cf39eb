#include "adapter_session.h"

#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include "adapter/line_reports.h"
#include "adapter/requests.h"
#include "adapter_list.h"
#include "input_checks/shown_text.h"
#include "interruption.h"
#include "shifter/shifter_models.h"

using namespace protocol;

namespace {

constexpr int GAP_MS = ReportSender::REPORT_GAP_MS;
// A read-back has a report gap before each of its reads.
constexpr int READ_BACK_MS = static_cast<int>(READ_BACK_SELECTORS.size()) * GAP_MS;
// A session's connection sends one read-back of its own, when the adapter opens. It may still be
// going out ahead of a command's reports, and bounds how long a wait may take.
constexpr int CONNECTION_SENDING_MS = READ_BACK_MS;
// How often a wait looks at what it waits for. Replies arrive as queued calls and the gaps are
// timers, so the loop runs between looks anyway.
constexpr int CHECK_INTERVAL_MS = 10;

}  // namespace

QString modelName(std::optional<std::uint8_t> code) {
    if (!code) return QStringLiteral("unknown");
    const ShifterModel* model = findShifterModel(*code);
    return model ? QLatin1String(model->name) : QStringLiteral("unknown (code %1)").arg(*code);
}

QString lostAdapterText(const HidDevice* device, const QString& adapter) {
    const std::string failure = device != nullptr ? device->readFailure() : std::string();
    if (failure.empty()) return QStringLiteral("%1 was unplugged").arg(adapter);
    return QStringLiteral("reading from %1 failed: %2")
        .arg(adapter, printable(QString::fromStdString(failure)));
}

// How a write sequence is going, kept up to date by its steps while send() waits for its end.
struct AdapterSession::Progress {
    bool finished = false;
    WriteProgress write;
    std::optional<QString> failedSend;  // what the report that could not be sent writes
    // What a second signal says.
    WriteInProgress* guard = nullptr;
    QString adapterPath;
    QString wayBack;

    void prepareReportIfStopped() const {
        guard->setReportIfStopped(partialWriteReport(
            adapterPath, write, QStringLiteral("stopped by a second signal"), wayBack));
    }
};

AdapterSession::AdapterSession(SessionEnvironment& environment)
    : environment_(environment),
      hid_(environment.hid, environment.trace),
      link_(hid_, statusLine_) {
    link_.readBackOnceAtConnection();
    QObject::connect(&link_, &AdapterLink::identityReported, &link_,
                     [this](AdapterIdentity identity) {
                         identified_ = true;
                         identity_ = identity;
                     });
    // Every model reply counts, the code of a known model or not: a fresh adapter may hold 0.
    QObject::connect(&link_, &AdapterLink::reportHandled, &link_, [this](int replyType) {
        if (replyType != REPLY_MODEL) return;
        model_ = link_.state().modelCode;
    });
}

AdapterSession::~AdapterSession() {
    close();
}

Result<> AdapterSession::open(const AdapterRequest& request) {
    const Result<std::string> chosen = chooseAdapter(hid_, request);
    if (!chosen) return chosen.problem();
    path_ = *chosen;
    link_.selectDevicePath(path_);
    link_.commonConnectUSB();
    if (!link_.isConnected()) {
        if (link_.device() == nullptr)
            return Problem{
                QStringLiteral("the adapter at %1 was unplugged while connecting").arg(shownPath()),
                Failure::NoAdapter};
        return Problem{QString::fromStdString(statusLine_.explanation()), Failure::NoAdapter};
    }
    link_.startKeepAlive();
    if (!waitUntil([this] { return identified_; }, environment_.replyTimeoutMs)) {
        // The identity request is the first report of every connection.
        if (hid_.firstSend().worked() == false && link_.device()->isPluggedIn())
            return Problem{
                QStringLiteral("could not send the identity request to the adapter at %1")
                    .arg(shownPath()),
                Failure::NoAnswer};
        return noAnswer(QStringLiteral("the identity request"));
    }
    return {};
}

Result<> AdapterSession::awaitStoredValues() {
    showProgress(QStringLiteral("reading what the adapter stores"));
    const bool answered = waitUntil([this] { return link_.readsAnswered() && !link_.isBusy(); },
                                    CONNECTION_SENDING_MS + environment_.replyTimeoutMs);
    clearProgress();
    if (answered) return {};
    return noAnswer(QStringLiteral("the read-back: ") + missingAnswers());
}

Problem AdapterSession::noAnswer(const QString& what) const {
    const HidDevice* device = link_.device();
    if (device == nullptr || !device->isPluggedIn())
        return {lostAdapterText(device, QStringLiteral("the adapter at %1").arg(shownPath())),
                Failure::NoAdapter};
    return {QStringLiteral("the adapter at %1 did not answer %2").arg(shownPath(), what),
            Failure::NoAnswer};
}

QString AdapterSession::shownPath() const {
    return printable(QString::fromStdString(path_));
}

Result<> AdapterSession::send(const std::vector<PlannedReport>& reports, ReadAfter readAfter,
                              const UndoOfWrite& undo) {
    WriteInProgress guard;
    guard.setReportFile(QFile::encodeName(undo.reportFile));
    Progress progress;
    progress.guard = &guard;
    progress.adapterPath = shownPath();
    progress.wayBack = undo.command;
    for (const PlannedReport& report : reports) progress.write.reports << report.description;
    // send() waits for the sequence's end, so its steps may refer to what lives here.
    Sequence sequence;
    for (std::size_t index = 0; index < reports.size(); ++index)
        sequence.steps.push_back(writeStep(reports, index, progress));
    sequence.onFinished = [&progress] { progress.finished = true; };
    if (readAfter != ReadAfter::Nothing) {
        Sequence reads =
            readAfter == ReadAfter::Model ? link_.watchedModelRead() : link_.watchedReadBack();
        reads.steps.front().gapBefore = true;
        sequence.append(std::move(reads));
    }
    const std::size_t readCount = sequence.steps.size() - reports.size();
    progress.prepareReportIfStopped();

    // The reads follow the writes and a report gap, so none goes out before run() has said the
    // sequence's id.
    QObject listening;
    SequenceId id = 0;
    const auto isRead = [&](SequenceId sequenceId, int step) {
        return sequenceId == id && static_cast<std::size_t>(step) >= reports.size();
    };
    QObject::connect(&link_.sender(), &ReportSender::stepGoingOut, &listening,
                     [&](SequenceId sequenceId, int step) {
                         if (!isRead(sequenceId, step)) return;
                         showProgress(QStringLiteral("reading back (%1 of %2)")
                                          .arg(static_cast<std::size_t>(step) - reports.size() + 1)
                                          .arg(readCount));
                     });
    QObject::connect(&link_.sender(), &ReportSender::stepReturned, &listening,
                     [&](SequenceId sequenceId, int step, bool sent) {
                         if (isRead(sequenceId, step) && !sent)
                             progress.failedSend = QStringLiteral("a read request");
                     });
    id = link_.sender().run(std::move(sequence));

    // The sequence always comes to its end, each send returning; a send that blocks for long
    // still counts, so only the answers after its last report have a time limit.
    waitUntil([&] { return progress.finished; }, std::nullopt);
    clearProgress();
    if (progress.failedSend) {
        const HidDevice* device = link_.device();
        const QString why = device == nullptr || !device->isPluggedIn()
                                ? lostAdapterText(device, QStringLiteral("the adapter"))
                                : QStringLiteral("could not send %1").arg(*progress.failedSend);
        return Problem{
            partialWriteReport(shownPath(), progress.write, why, undo.command).chopped(1),
            Failure::NoAnswer};
    }
    return awaitAnswers(progress, readAfter);
}

Result<> AdapterSession::awaitAnswers(const Progress& progress, ReadAfter readAfter) {
    const auto answered = [this, readAfter] {
        return readAfter == ReadAfter::Nothing || link_.readsAnswered();
    };
    if (waitUntil(answered, environment_.replyTimeoutMs)) return {};
    Problem problem =
        noAnswer(QStringLiteral("the read-back after the write: ") + missingAnswers());
    problem.text += QStringLiteral("\nevery value reached the adapter, but none was verified");
    if (!progress.wayBack.isEmpty())
        problem.text += QStringLiteral("; to restore what it held before: ") + progress.wayBack;
    return problem;
}

// A write of the sequence: it shows itself as it goes out, and keeps the progress up to date for
// the report of a write that stops part-way.
SequenceStep AdapterSession::writeStep(const std::vector<PlannedReport>& reports, std::size_t index,
                                       Progress& progress) {
    const PlannedReport& report = reports[index];
    SequenceStep step;
    step.gapBefore = true;
    step.build = [bytes = report.bytes] { return bytes; };
    step.goingOut = [this, &progress, index, count = reports.size(), what = report.description] {
        showProgress(QStringLiteral("writing %1 (%2 of %3)").arg(what).arg(index + 1).arg(count));
        progress.write.inDoubt = true;
        progress.prepareReportIfStopped();
    };
    step.onSent = [&progress, index, what = report.description](bool sent) {
        progress.write.inDoubt = false;
        if (sent) progress.write.reached = index + 1;
        if (!sent) progress.failedSend = what;
        progress.prepareReportIfStopped();
        return sent;
    };
    return step;
}

void AdapterSession::showProgress(const QString& text) {
    if (!environment_.showProgress) return;
    environment_.showProgress(text);
    progressShown_ = true;
}

void AdapterSession::clearProgress() {
    if (!std::exchange(progressShown_, false)) return;
    environment_.showProgress({});
}

AdapterValues AdapterSession::values() const {
    return {readBackPositions(link_.state()), model_};
}

void AdapterSession::close() {
    link_.close();
}

bool AdapterSession::waitUntil(const std::function<bool()>& done, std::optional<int> timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(CHECK_INTERVAL_MS);
    const auto quitWhenDone = [&] {
        if (done()) loop.quit();
    };
    QObject::connect(&check, &QTimer::timeout, &loop, quitWhenDone);
    QObject::connect(&link_, &AdapterLink::readBackAnswered, &loop, quitWhenDone);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start();
    if (timeoutMs) deadline.start(*timeoutMs);
    loop.exec();
    return done();
}

QString AdapterSession::missingAnswers() {
    static constexpr std::array<std::pair<Line, const char*>, 4> LINE_REPLIES{{
        {Line::GearUp, "no gear lines"},
        {Line::SeqUp, "no sequential lines"},
        {Line::Left, "no left line"},
        {Line::Right, "no right line"},
    }};
    QStringList missing;
    for (const auto& [line, text] : LINE_REPLIES)
        if ((link_.linesAwaited() & reportOf(line).arrived) != 0) missing << QLatin1String(text);
    if (!model_) missing << QStringLiteral("no model");
    return missing.isEmpty() ? QStringLiteral("its answers came too late")
                             : missing.join(QStringLiteral(", "));
}
