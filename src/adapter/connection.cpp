#include "connection.h"

#include "diagnostics.h"
#include "report_sender.h"
#include "requests.h"
#include "status_display.h"

Connection::Connection(HidAccess& hid, ReportSender& sender, StatusDisplay& status, QObject* parent)
    : QObject(parent), hid_(hid), sender_(sender), status_(status) {}

Connection::~Connection() {
    closeDevice();
}

void Connection::setReplyCallback(InputReportCallback callback) {
    replyCallback_ = std::move(callback);
}

void Connection::commonCheckConnection() {
    if (!device) {
        connected = false;
        current_status = STATUS_NOT_CONNECTED;
    } else if (connected && !device->isPluggedIn()) {
        // Only the connected handle is asked: every other one was closed when it was given up,
        // and asking it would cost a second enumeration per tick. Its reader has already stopped
        // on the read error; joining it and releasing the handle now keeps repeated unplugs from
        // piling up handles.
        connected = false;
        device->close();
    }
    commonConnectUSB();
}

void Connection::commonConnectUSB() {
    if (connected) return;

    std::vector<std::unique_ptr<HidDevice>> listed = hid_.listDevices(protocol::VID, protocol::PID);
    if (listed.empty()) {
        current_status = STATUS_NOT_CONNECTED;
        status_.showStatusEntry(STATUS_NOT_CONNECTED);
        status_.setColour(StatusColour::Red);
        return;
    }
    // Only the first adapter listed is used; the others go out of scope unopened.
    closeDevice();
    device = std::move(listed.front());

    if (!openDevice()) {
        current_status = STATUS_NOT_CONNECTED;
        status_.showStatusEntry(STATUS_NOT_CONNECTED);
    }
}

// The guarded part of a connection attempt. A failure closes the handle and leaves `connected`
// false, so that the next tick starts again with the enumeration instead of holding on to a
// handle whose reports nobody would receive.
bool Connection::openDevice() {
    if (!device->open()) {
        device->close();
        return false;
    }
    connected = true;
    current_status = STATUS_CONNECTED;
    status_.showStatusEntry(STATUS_CONNECTED);
    status_.setColour(StatusColour::Green);
    firstRead = 0;
    // Registered before the identity request goes out, so that its reply is not missed.
    if (!device->setInputReportCallback(replyCallback_)) {
        device->close();
        connected = false;
        return false;
    }
    sendIdentityRequest(sender_);
    sendReadBackSequence(sender_);
    return true;
}

void Connection::sendMaintenanceMode() {
    sender_.sendOne(protocol::maintenanceModeReport(), [](bool sent) {
        if (!sent) writeDiagnosticLine("cannot send maintenance mode");
    });
}

bool Connection::sendReport(const protocol::OutputReport& report) {
    return device && device->send(report);
}

void Connection::closeDevice() {
    if (device) device->close();
}
