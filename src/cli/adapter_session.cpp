#include "adapter_session.h"

#include <QEventLoop>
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
// Every connection sends two read-backs of its own: one when the adapter opens, one on the
// identity reply. They may still be going out ahead of a command's reports, and bound how long
// a wait may take.
constexpr int CONNECTION_SENDING_MS = 2 * READ_BACK_MS;
// How often a wait looks at what it waits for. Replies arrive as queued calls and the gaps are
// timers, so the loop runs between looks anyway.
constexpr int CHECK_INTERVAL_MS = 10;

}  // namespace

QString modelName(std::optional<std::uint8_t> code) {
    if (!code) return QStringLiteral("unknown");
    const ShifterModel* model = findShifterModel(*code);
    return model ? QLatin1String(model->name) : QStringLiteral("unknown (code %1)").arg(*code);
}

// How a write sequence is going. Shared with its steps, which may in principle outlive send().
struct AdapterSession::Progress {
    bool finished = false;
    WriteProgress write;
    std::optional<QString> failedSend;  // what the report that could not be sent writes
    // What a second signal says, kept up to date while send() runs.
    WriteInProgress* guard = nullptr;
    QString adapterPath;
    QString wayBack;
    // Shows what the sequence is doing while send() runs; empty otherwise.
    std::function<void(const QString&)> show;

    void showStep(const QString& what, std::size_t number, std::size_t count) const {
        if (show) show(QStringLiteral("%1 (%2 of %3)").arg(what).arg(number).arg(count));
    }

    void prepareReportIfStopped() const {
        if (guard != nullptr)
            guard->setReportIfStopped(partialWriteReport(
                adapterPath, write, QStringLiteral("stopped by a second Ctrl-C"), wayBack));
    }
};

AdapterSession::AdapterSession(CliEnvironment& environment)
    : environment_(environment),
      hid_(environment.hid, environment.trace),
      link_(hid_, statusLine_) {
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

ExitCode AdapterSession::open(const AdapterRequest& request) {
    QTextStream& err = environment_.err;
    const AdapterChoice choice = chooseAdapter(hid_, request, err);
    if (choice.code != EXIT_OK) return choice.code;
    path_ = choice.path;
    link_.selectDevicePath(path_);
    link_.commonConnectUSB();
    if (!link_.isConnected()) {
        if (link_.device() == nullptr)
            err << "the adapter at " << shownPath() << " was unplugged while connecting\n";
        else
            err << QString::fromStdString(statusLine_.explanation()) << '\n';
        return EXIT_NO_ADAPTER;
    }
    link_.startKeepAlive();
    if (!waitUntil([this] { return identified_; }, environment_.replyTimeoutMs)) {
        // The identity request is the first report of every connection.
        if (hid_.firstSend().worked() == false && link_.device()->isPluggedIn()) {
            err << "could not send the identity request to the adapter at " << shownPath() << '\n';
            return EXIT_NO_ANSWER;
        }
        return explainNoAnswer(QStringLiteral("the identity request"));
    }
    return EXIT_OK;
}

ExitCode AdapterSession::awaitStoredValues() {
    showProgress(QStringLiteral("reading what the adapter stores"));
    const bool answered = waitUntil([this] { return link_.readsAnswered() && !link_.isBusy(); },
                                    CONNECTION_SENDING_MS + environment_.replyTimeoutMs);
    clearProgress();
    if (answered) return EXIT_OK;
    return explainNoAnswer(QStringLiteral("the read-back: ") + missingAnswers());
}

ExitCode AdapterSession::explainNoAnswer(const QString& what) {
    const HidDevice* device = link_.device();
    if (device == nullptr || !device->isPluggedIn()) {
        environment_.err << "the adapter at " << shownPath() << " was unplugged\n";
        return EXIT_NO_ADAPTER;
    }
    environment_.err << "the adapter at " << shownPath() << " did not answer " << what << '\n';
    return EXIT_NO_ANSWER;
}

QString AdapterSession::shownPath() const {
    return printable(QString::fromStdString(path_));
}

ExitCode AdapterSession::send(const std::vector<PlannedReport>& reports, ReadAfter readAfter,
                              const QString& wayBack) {
    WriteInProgress guard;
    const auto progress = std::make_shared<Progress>();
    progress->guard = &guard;
    progress->adapterPath = shownPath();
    progress->wayBack = wayBack;
    Sequence sequence;
    progress->show = [this](const QString& text) { showProgress(text); };
    for (const PlannedReport& report : reports) {
        const std::size_t index = progress->write.reports.size();
        progress->write.reports << report.description;
        sequence.steps.push_back({true,
                                  [progress, bytes = report.bytes, index, count = reports.size(),
                                   what = report.description] {
                                      progress->showStep(QStringLiteral("writing ") + what,
                                                         index + 1, count);
                                      progress->write.inDoubt = true;
                                      progress->prepareReportIfStopped();
                                      return bytes;
                                  },
                                  [progress, index, what = report.description](bool sent) {
                                      progress->write.inDoubt = false;
                                      if (sent) progress->write.reached = index + 1;
                                      if (!sent) progress->failedSend = what;
                                      progress->prepareReportIfStopped();
                                      return sent;
                                  }});
    }
    progress->prepareReportIfStopped();
    appendReads(sequence, readAfter, progress);
    sequence.onFinished = [progress] { progress->finished = true; };
    link_.sender().run(std::move(sequence));

    // The sequence always comes to its end, each send returning; a send that blocks for long
    // still counts, so only the answers after its last report have a time limit.
    waitUntil([&] { return progress->finished; }, std::nullopt);
    progress->show = nullptr;
    clearProgress();
    if (progress->failedSend) {
        const HidDevice* device = link_.device();
        const QString why = device == nullptr || !device->isPluggedIn()
                                ? QStringLiteral("the adapter was unplugged")
                                : QStringLiteral("could not send %1").arg(*progress->failedSend);
        environment_.err << partialWriteReport(shownPath(), progress->write, why, wayBack);
        progress->guard = nullptr;
        return EXIT_NO_ANSWER;
    }
    const ExitCode code = awaitAnswers(*progress, readAfter);
    progress->guard = nullptr;
    return code;
}

ExitCode AdapterSession::awaitAnswers(const Progress& progress, ReadAfter readAfter) {
    const auto answered = [this, readAfter] {
        return readAfter == ReadAfter::Nothing || link_.readsAnswered();
    };
    if (waitUntil(answered, environment_.replyTimeoutMs)) return EXIT_OK;
    const ExitCode code =
        explainNoAnswer(QStringLiteral("the read-back after the write: ") + missingAnswers());
    environment_.err << "every value reached the adapter, but none was verified";
    if (!progress.wayBack.isEmpty())
        environment_.err << "; to restore what it held before: " << progress.wayBack;
    environment_.err << '\n';
    return code;
}

// The reads go out after the writes, a report gap after the last of them, in the same sequence;
// the link watches for their answer.
void AdapterSession::appendReads(Sequence& sequence, ReadAfter readAfter,
                                 const std::shared_ptr<Progress>& progress) {
    if (readAfter == ReadAfter::Nothing) return;
    Sequence reads =
        readAfter == ReadAfter::Model ? link_.watchedModelRead() : link_.watchedReadBack();
    reads.steps.front().gapBefore = true;
    const std::size_t count = reads.steps.size();
    for (std::size_t index = 0; index < count; ++index) {
        SequenceStep& step = reads.steps[index];
        step.build = [progress, index, count, build = std::move(step.build)] {
            progress->showStep(QStringLiteral("reading back"), index + 1, count);
            return build();
        };
        step.onSent = [progress, watch = std::move(step.onSent)](bool sent) {
            if (!sent) progress->failedSend = QStringLiteral("a read request");
            return watch ? watch(sent) : sent;
        };
        sequence.steps.push_back(std::move(step));
    }
}

void AdapterSession::showProgress(const QString& text) {
    if (!environment_.showProgress) return;
    environment_.dialogue() << "\r\033[K" << text << Qt::flush;
    progressShown_ = true;
}

void AdapterSession::clearProgress() {
    if (!std::exchange(progressShown_, false)) return;
    environment_.dialogue() << "\r\033[K" << Qt::flush;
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
