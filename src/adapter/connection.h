#pragma once
// Finds the adapter, opens it, notices when it is unplugged and opens it again when it is back.
// Driven by the adapter link's watchdog (500 ms) and keep-alive (5000 ms) timers; GUI thread
// only.

#include <QObject>
#include <memory>
#include <span>
#include <string>

#include "hid_access.h"

class ReportSender;
class StatusDisplay;

class Connection : public QObject {
    Q_OBJECT
public:
    Connection(HidAccess& hid, DeviceIds ids, ReportSender& sender, StatusDisplay& status,
               QObject* parent = nullptr);
    ~Connection() override;

    // Where the input reports of every newly opened adapter go.
    void setReplyCallback(InputReportCallback callback);
    // From now on only the adapter listed under this path is opened; empty: the first listed.
    void selectDevicePath(std::string path);

    void commonCheckConnection();
    void commonConnectUSB();
    void sendMaintenanceMode();

    // The send path of every output report; fails when no adapter handle is open.
    bool sendReport(std::span<const std::uint8_t> report);
    // The adapter answered the identity request: the status line says so, and the first answer
    // after a connection reads what the adapter holds.
    void identityReceived();

    // Closes the open handle, its reader thread first.
    void closeDevice();

    bool isConnected() const { return connected_; }
    // The status entry that stands for the connection.
    int currentStatus() const { return currentStatus_; }
    // Whether the identity reply of this connection has started its read-back.
    bool identityReplied() const { return firstRead_ != 0; }
    // The handle in use, if any; for telling handles apart, not for talking to the device.
    const HidDevice* device() const { return device_.get(); }

private:
    bool openDevice();
    void showNotConnected();
    // A found adapter that cannot be opened is explained once per reason, until it opens or is
    // gone.
    void explainOpenFailure();
    void clearExplanation();

    HidAccess& hid_;
    DeviceIds ids_;
    ReportSender& sender_;
    StatusDisplay& status_;
    InputReportCallback replyCallback_;
    std::string selectedPath_;
    std::unique_ptr<HidDevice> device_;
    bool connected_ = false;
    int currentStatus_ = 0;
    int firstRead_ = 0;
    std::string explained_;
};
