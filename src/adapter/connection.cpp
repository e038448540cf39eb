#include "connection.h"

#include "diagnostics.h"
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
    sendReadBackSequence(sender_);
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
        sendReadBackSequence(sender_);
        firstRead_ = 1;
    }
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
