#include "adapter_session.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include "adapter/line_reports.h"
#include "adapter/requests.h"
#include "adapter_list.h"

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

struct AdapterSession::Progress {
    bool finished = false;
    std::optional<QString> failedSend;  // what the report that could not be sent writes
};

AdapterSession::AdapterSession(CliEnvironment& environment)
    : environment_(environment), link_(environment.hid, statusLine_) {
    QObject::connect(&link_, &AdapterLink::identityReported, &link_,
                     [this](AdapterIdentity identity) {
                         identified_ = true;
                         identity_ = identity;
                     });
    QObject::connect(&link_, &AdapterLink::modelReported, &link_,
                     [this](int model) { model_ = static_cast<std::uint8_t>(model); });
}

AdapterSession::~AdapterSession() {
    close();
}

ExitCode AdapterSession::open(const QString& devicePath) {
    QTextStream& err = environment_.err;
    const AdapterChoice choice = chooseAdapter(environment_.hid, devicePath, err);
    if (choice.code != EXIT_OK) return choice.code;
    path_ = choice.path;
    link_.selectDevicePath(path_);
    link_.commonConnectUSB();
    if (!link_.isConnected()) {
        const HidDevice* device = link_.device();
        err << "cannot open the adapter at " << QString::fromStdString(path_) << ": "
            << (device ? QString::fromStdString(device->openError()) : QStringLiteral("it is gone"))
            << "; shifterctl doctor tells why\n";
        return EXIT_NO_ADAPTER;
    }
    link_.startKeepAlive();
    if (!waitUntil([this] { return identified_; }, environment_.replyTimeoutMs)) {
        err << "the adapter at " << QString::fromStdString(path_)
            << " did not answer the identity request\n";
        return EXIT_NO_ANSWER;
    }
    return EXIT_OK;
}

ExitCode AdapterSession::awaitStoredValues() {
    const bool answered = waitUntil([this] { return link_.readsAnswered() && !link_.isBusy(); },
                                    CONNECTION_SENDING_MS + environment_.replyTimeoutMs);
    if (answered) return EXIT_OK;
    environment_.err << "the adapter did not answer the read-back: " << missingAnswers() << '\n';
    return EXIT_NO_ANSWER;
}

ExitCode AdapterSession::send(const std::vector<PlannedReport>& reports, ReadAfter readAfter) {
    const auto progress = std::make_shared<Progress>();
    Sequence sequence;
    for (const PlannedReport& report : reports)
        sequence.steps.push_back({true, [bytes = report.bytes] { return bytes; },
                                  [progress, what = report.description](bool sent) {
                                      if (!sent) progress->failedSend = what;
                                      return sent;
                                  }});
    appendReads(sequence, readAfter, progress);
    sequence.onFinished = [progress] { progress->finished = true; };
    const int sendingMs = static_cast<int>(sequence.steps.size()) * GAP_MS;
    link_.sender().run(std::move(sequence));

    const bool done = waitUntil(
        [&] { return progress->finished && (progress->failedSend || link_.readsAnswered()); },
        CONNECTION_SENDING_MS + sendingMs + environment_.replyTimeoutMs);
    if (progress->failedSend) {
        environment_.err << "could not send " << *progress->failedSend << " to the adapter\n";
        return EXIT_NO_ANSWER;
    }
    if (done) return EXIT_OK;
    environment_.err << "the adapter did not answer: " << missingAnswers() << '\n';
    return EXIT_NO_ANSWER;
}

// The reads go out after the writes, a report gap after the last of them, in the same sequence;
// the link watches for their answer.
void AdapterSession::appendReads(Sequence& sequence, ReadAfter readAfter,
                                 const std::shared_ptr<Progress>& progress) {
    if (readAfter == ReadAfter::Nothing) return;
    Sequence reads =
        readAfter == ReadAfter::Model ? link_.watchedModelRead() : link_.watchedReadBack();
    reads.steps.front().gapBefore = true;
    for (SequenceStep& step : reads.steps) {
        step.onSent = [progress, watch = std::move(step.onSent)](bool sent) {
            if (!sent) progress->failedSend = QStringLiteral("a read request");
            return watch ? watch(sent) : sent;
        };
        sequence.steps.push_back(std::move(step));
    }
}

AdapterValues AdapterSession::values() const {
    return {readBackPositions(link_.state()), model_};
}

void AdapterSession::close() {
    link_.close();
}

bool AdapterSession::waitUntil(const std::function<bool()>& done, int timeoutMs) {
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
    deadline.start(timeoutMs);
    loop.exec();
    return done();
}

QString AdapterSession::missingAnswers() {
    static constexpr std::array<std::pair<std::uint8_t, const char*>, 4> LINE_REPLIES{{
        {PLOT_GEAR_LINES, "no gear lines"},
        {PLOT_SEQ_LINES, "no sequential lines"},
        {PLOT_X_LINE_1, "no left line"},
        {PLOT_X_LINE_2, "no right line"},
    }};
    QStringList missing;
    for (const auto& [flag, text] : LINE_REPLIES)
        if ((link_.linesAwaited() & flag) != 0) missing << QLatin1String(text);
    if (!model_) missing << QStringLiteral("no model");
    return missing.isEmpty() ? QStringLiteral("its answers came too late")
                             : missing.join(QStringLiteral(", "));
}
