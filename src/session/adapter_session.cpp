#include "adapter_session.h"

#include <QEventLoop>
#include <QTimer>

#include "adapter/requests.h"
#include "adapter_list.h"
#include "input_checks/shown_text.h"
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
    return noAnswer(QStringLiteral("the read-back: ") + missingAnswers(link_, model_.has_value()));
}

Problem AdapterSession::noAnswer(const QString& what) const {
    return noAnswerFrom(link_, shownPath(), what);
}

QString AdapterSession::shownPath() const {
    return printable(QString::fromStdString(path_));
}

Result<> AdapterSession::send(const std::vector<PlannedReport>& reports, ReadAfter readAfter,
                              const UndoOfWrite& undo) {
    WriteJob job(link_, writeSettings());
    job.start(reports, readAfter, undo);
    return await(job);
}

Result<> AdapterSession::await(const AdapterJob& job) {
    waitUntil([&job] { return job.isFinished(); }, std::nullopt);
    return job.result();
}

WriteSettings AdapterSession::writeSettings() {
    return {shownPath(), environment_.replyTimeoutMs, environment_.showProgress,
            [this] { return model_.has_value(); }};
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
