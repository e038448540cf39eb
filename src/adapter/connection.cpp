#include "connection.h"

#include "diagnostics.h"
#include "line_reports.h"
#include "open_failure.h"
#include "protocol.h"
#include "report_sender.h"
#include "requests.h"
#include "status_display.h"

Connection::Connection(HidAccess& hid, DeviceIds ids, ReportSender& sender, StatusDisplay& status,
                       QObject* parent)
    : QObject(parent), hid_(hid), ids_(ids), sender_(sender), status_(status) {}

Connection::~Connection() {
    closeDevice();
}

void Connection::setReplyCallback(InputReportCallback callback) {
    replyCallback_ = std::move(callback);
}

void Connection::selectDevicePath(std::string path) {
    selectedPath_ = std::move(path);
}

void Connection::commonCheckConnection() {
    if (!device_) {
        connected_ = false;
        currentStatus_ = STATUS_NOT_CONNECTED;
    } else if (connected_ && !device_->isPluggedIn()) {
        // Only the connected handle is asked: every other one was closed when it was given up,
        // and asking it would cost a second enumeration per tick. Its reader has already stopped
        // on the read error; joining it and releasing the handle now keeps repeated unplugs from
        // piling up handles.
        connected_ = false;
        closeDevice();
    }
    commonConnectUSB();
}

void Connection::commonConnectUSB() {
    if (connected_) return;

    std::vector<std::unique_ptr<HidDevice>> listed = hid_.listDevices(ids_);
    if (!selectedPath_.empty())
        std::erase_if(listed, [this](const std::unique_ptr<HidDevice>& device) {
            return device->info().path != selectedPath_;
        });
    if (listed.empty()) {
        clearExplanation();
        showNotConnected();
        status_.setColour(StatusColour::Red);
        return;
    }
    // Only the first adapter listed (or the selected one) is used; the others go out of scope
    // unopened.
    closeDevice();
    device_ = std::move(listed.front());

    if (!openDevice()) showNotConnected();
}

void Connection::showNotConnected() {
    currentStatus_ = STATUS_NOT_CONNECTED;
    status_.showStatusEntry(STATUS_NOT_CONNECTED);
}

// The guarded part of a connection attempt. A failure closes the handle and leaves the link
// unconnected, so that the next tick starts again with the enumeration instead of holding on to
// a handle whose reports nobody would receive.
bool Connection::openDevice() {
    if (!device_->open()) {
        explainOpenFailure();
        device_->close();
        return false;
    }
    clearExplanation();
    connected_ = true;
    currentStatus_ = STATUS_CONNECTED;
    status_.showStatusEntry(STATUS_CONNECTED);
    status_.setColour(StatusColour::Green);
    firstRead_ = 0;
    watches_.clear();
    // Registered before the identity request goes out, so that its reply is not missed.
    if (!device_->setInputReportCallback(replyCallback_)) {
        device_->close();
        connected_ = false;
        return false;
    }
    // Writes that must reach the adapter go first; what the connection before asked and never
    // sent is asked afresh.
    emit opened();
    sender_.dropRequests();
    sendIdentityRequest(sender_);
    readValues();
    return true;
}

void Connection::explainOpenFailure() {
    const std::string explanation =
        ::explainOpenFailure(device_->info().path, device_->openError());
    if (explanation == explained_) return;
    explained_ = explanation;
    writeErrorLine(explanation);
    status_.setExplanation(explanation);
}

void Connection::clearExplanation() {
    if (explained_.empty()) return;
    explained_.clear();
    status_.setExplanation({});
}

void Connection::identityReceived() {
    currentStatus_ = STATUS_CONNECTED;
    status_.showStatusEntry(STATUS_CONNECTED);
    if (firstRead_ == 0) {
        if (readBackOnIdentity_) readValues();
        firstRead_ = 1;
    }
}

void Connection::readValues() {
    sender_.run(watchedReadBack());
}

Sequence Connection::watchedReadBack() {
    return watched(readBackSequence(), ALL_LINE_REPLIES);
}

Sequence Connection::watchedModelRead() {
    Sequence read;
    read.steps.push_back({false, [] { return protocol::readRequest(protocol::SELECT_MODEL); }, {}});
    return watched(std::move(read), 0);
}

// The watch listens to its sequence's first and last steps going out, to its last send, and to
// the sequence's end, which a caller that appends the sequence to one of its own keeps. A report
// counts as going out just before it is handed to the device: the device's reply may come back
// before the news that its send has returned.
Sequence Connection::watched(Sequence reads, std::uint8_t asked) {
    auto watch = std::make_shared<Watch>(Watch{asked});
    watches_.push_back(watch);
    reads.steps.front().goingOut = [watch] { watch->start(); };
    SequenceStep& last = reads.steps.back();
    // One read alone is both the first and the last.
    last.goingOut = [watch, alone = reads.steps.size() == 1] {
        if (alone) watch->start();
        watch->lastReadOut = true;
    };
    last.onSent = [watch](bool sent) {
        if (!sent) watch->lastReadFailed = true;
        return sent;
    };
    reads.onFinished = [watch] { watch->sequenceGone = true; };
    return reads;
}

void Connection::forgetDroppedReads() {
    std::erase_if(watches_, [](const std::shared_ptr<Watch>& watch) { return watch->forgotten(); });
}

bool Connection::readsAnswered() {
    forgetDroppedReads();
    return watches_.empty();
}

std::uint8_t Connection::linesAwaited() {
    forgetDroppedReads();
    if (watches_.empty()) return 0;
    const Watch& oldest = *watches_.front();
    return static_cast<std::uint8_t>(oldest.asked & ~oldest.arrived);
}

// A model reply answers a read whatever code it carries: a fresh adapter may hold 0.
void Connection::replyReceived(int replyType) {
    if (replyType == protocol::REPLY_MODEL) {
        modelReplyReceived();
        return;
    }
    const LineReport* lines = reportReplying(static_cast<std::uint8_t>(replyType));
    if (lines == nullptr) return;
    for (const std::shared_ptr<Watch>& watch : watches_)
        if (watch->started) watch->arrived |= lines->arrived;
}

void Connection::modelReplyReceived() {
    forgetDroppedReads();
    if (watches_.empty()) return;
    const Watch& oldest = *watches_.front();
    if (!oldest.lastReadOut || oldest.lastReadFailed ||
        (oldest.arrived & oldest.asked) != oldest.asked)
        return;
    watches_.pop_front();
    emit readBackAnswered();
}

void Connection::sendMaintenanceMode() {
    sender_.sendOne(
        protocol::maintenanceModeReport(),
        [](bool sent) {
            if (!sent) writeDiagnosticLine("cannot send maintenance mode");
        },
        SequenceKind::KeepAlive);
}

void Connection::sendReport(std::span<const std::uint8_t> report,
                            std::function<void(bool sent)> returned) {
    const std::uint64_t send = ++lastSend_;
    unreturned_.emplace(send, std::move(returned));
    const bool taken = device_ && device_->send(report, [this, send](bool sent) {
        sendReports_.post([this, send, sent] { sendReturned(send, sent); });
    });
    if (!taken) sendReturned(send, false);
}

// A report of a send whose handle has closed since finds nothing here.
void Connection::sendReturned(std::uint64_t send, bool sent) {
    const auto found = unreturned_.find(send);
    if (found == unreturned_.end()) return;
    const std::function<void(bool sent)> returned = std::move(found->second);
    unreturned_.erase(found);
    returned(sent);
}

void Connection::failUnreturnedSends() {
    for (auto& [send, returned] : std::exchange(unreturned_, {})) returned(false);
}

void Connection::closeDevice() {
    if (device_) device_->close();
    failUnreturnedSends();
}
