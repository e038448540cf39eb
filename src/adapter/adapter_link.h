#pragma once
// The adapter link: the one object through which the window and the command line talk to the
// adapter. It owns the decoded adapter state, the report sender, the connection supervision
// with its watchdog and keep-alive timers, and the reply intake. GUI thread only; the HID
// layer's reader thread reaches it only through the intake's queued posts.

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <utility>

#include "adapter_state.h"
#include "connection.h"
#include "hid_access.h"
#include "protocol.h"
#include "reply_intake.h"
#include "report_sender.h"

class StatusDisplay;

class AdapterLink : public QObject {
    Q_OBJECT
public:
    static constexpr DeviceIds ADAPTER_IDS{protocol::VID, protocol::PID};
    static constexpr int WATCHDOG_MS = 500;
    static constexpr int KEEP_ALIVE_MS = 5000;

    AdapterLink(HidAccess& hid, StatusDisplay& status, DeviceIds ids = ADAPTER_IDS,
                QObject* parent = nullptr);
    // Stops the timers and joins the reader before anything it posts to goes.
    ~AdapterLink() override;

    // Starts the watchdog, then the keep-alive. Nothing fires before the event loop runs, so the
    // first connection attempt is the watchdog's first tick.
    void startSupervision();
    QTimer& watchdogTimer() { return watchdog_; }
    QTimer& keepAliveTimer() { return keepAlive_; }

    // Connects only to the adapter listed under this path from now on; empty: the first listed.
    void selectDevicePath(std::string path) { connection_.selectDevicePath(std::move(path)); }

    // The watchdog's tick, the keep-alive's tick and a connection attempt on demand.
    void commonCheckConnection() { connection_.commonCheckConnection(); }
    void sendMaintenanceMode() { connection_.sendMaintenanceMode(); }
    void commonConnectUSB() { connection_.commonConnectUSB(); }
    // The read-back sequence: the adapter answers with every value it stores.
    void commonReadValues();

    // Every output report goes through this sender, sequence by sequence.
    ReportSender& sender() { return sender_; }
    bool isBusy() const { return sender_.isBusy(); }

    // What the adapter last reported. The live view takes the line values it applies.
    AdapterState& state() { return state_; }
    const AdapterState& state() const { return state_; }

    bool isConnected() const { return connection_.isConnected(); }
    int currentStatus() const { return connection_.currentStatus(); }
    bool identityReplied() const { return connection_.identityReplied(); }
    const HidDevice* device() const { return connection_.device(); }

    // Stops the timers and closes the adapter, its reader first. Safe to call again.
    void close();

    // The reader's way in, callable from any thread while the link lives.
    InputReportCallback replyCallback() { return intake_.callback(); }
    // Handles one input report as if the reader had posted it.
    void commonSampleHandler(std::span<const std::uint8_t> report) {
        intake_.commonSampleHandler(report);
    }

signals:
    // A model reply carrying the code of a known shifter model.
    void modelReported(int model);
    // The adapter answered the identity request.
    void identityReported(protocol::AdapterIdentity identity);
    // An input report has been decoded into state(); the last thing its handling does.
    void reportHandled(int replyType);
    // The adapter has been opened; the identity request and the read-back go out after what
    // is sent on this signal.
    void adapterConnected();

private:
    AdapterState state_;
    ReportSender sender_;
    Connection connection_;
    ReplyIntake intake_;
    QTimer watchdog_;
    QTimer keepAlive_;
};
