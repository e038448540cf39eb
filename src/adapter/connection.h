#pragma once
// Finds the adapter, opens it, notices when it is unplugged and opens it again when it is back.
// Driven by the window's watchdog (500 ms) and keep-alive (5000 ms) timers.

#include <QObject>
#include <memory>

#include "hid_access.h"

class ReportSender;
class StatusDisplay;

class Connection : public QObject {
    Q_OBJECT
public:
    Connection(HidAccess& hid, ReportSender& sender, StatusDisplay& status,
               QObject* parent = nullptr);
    ~Connection() override;

    // Where the input reports of every newly opened adapter go.
    void setReplyCallback(InputReportCallback callback);

    void commonCheckConnection();
    void commonConnectUSB();
    void sendMaintenanceMode();

    // The send path of every output report; fails when no adapter handle is open.
    bool sendReport(const protocol::OutputReport& report);

    // Closes the open handle, its reader thread first. Called when the window closes.
    void closeDevice();

    // The connection state, read by the reply intake and the tests.
    std::unique_ptr<HidDevice> device;
    bool connected = false;
    int current_status = 0;
    int firstRead = 0;

private:
    bool openDevice();

    HidAccess& hid_;
    ReportSender& sender_;
    StatusDisplay& status_;
    InputReportCallback replyCallback_;
};
