#pragma once
// The adapter link: the one object through which the window and the command line talk to the
// adapter. It owns the decoded adapter state, the report sender, the connection supervision and
// the reply intake; callers read the state and hear the replies through signals. The window
// drives the watchdog and keep-alive ticks with timers of its own; a command starts the link's
// keep-alive. GUI thread only; the device's threads reach it only through the intake's and the
// connection's queued posts.

#include <QObject>
#include <QTimer>
#include <cstdint>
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
    // Stops the keep-alive and joins the reader before anything it posts to goes.
    ~AdapterLink() override;

    // Sends maintenance mode every KEEP_ALIVE_MS from now until close().
    void startKeepAlive();
    // For tests that fire the keep-alive without waiting its period.
    QTimer& keepAliveTimerForTests() { return keepAlive_; }

    // Connects only to the adapter listed under this path from now on; empty: the first listed.
    void selectDevicePath(std::string path) { connection_.selectDevicePath(std::move(path)); }

    // The watchdog's tick, the keep-alive's tick and a connection attempt on demand.
    void commonCheckConnection() { connection_.commonCheckConnection(); }
    void sendMaintenanceMode() { connection_.sendMaintenanceMode(); }
    void commonConnectUSB() { connection_.commonConnectUSB(); }
    // The read-back sequence: the adapter answers with every value it stores.
    void commonReadValues() { connection_.readValues(); }
    void readBackOnceAtConnection() { connection_.readBackOnceAtConnection(); }

    // Reads whose answers the link watches, for a caller that runs them on its own, alone or
    // after reports of its own (see Connection::watchedReadBack).
    Sequence watchedReadBack() { return connection_.watchedReadBack(); }
    Sequence watchedModelRead() { return connection_.watchedModelRead(); }
    // Whether every watched read, the connection's own read-backs included, has been answered.
    bool readsAnswered() { return connection_.readsAnswered(); }
    // The line reports (LineReport::arrived bits) that the oldest unanswered read still waits for.
    std::uint8_t linesAwaited() { return connection_.linesAwaited(); }

    // Every output report goes through this sender, sequence by sequence.
    ReportSender& sender() { return sender_; }
    bool isBusy() const { return sender_.isBusy(); }

    // What the adapter last reported.
    const AdapterState& state() const { return state_; }
    // Whether any of these line reports (LineReport::arrived bits) arrived since they were last
    // taken; from now they count as taken. The live view takes the values it applies.
    bool takeArrived(std::uint8_t flags) { return state_.takeArrived(flags); }
    // For tests and benchmarks that stand in for the adapter's reports without going through the
    // intake; the program's own callers only read the state.
    AdapterState& stateForTests() { return state_; }

    bool isConnected() const { return connection_.isConnected(); }
    int currentStatus() const { return connection_.currentStatus(); }
    bool identityReplied() const { return connection_.identityReplied(); }
    const HidDevice* device() const { return connection_.device(); }

    // Stops the keep-alive and closes the adapter, its reader first. Safe to call again.
    void close();

    // The reader's way in, callable from any thread while the link lives.
    InputReportCallback replyCallback() { return intake_.callback(); }
    // Handles the input reports queued now, which would otherwise wait for the intake's next
    // pass.
    void handleQueuedReports() { intake_.handleQueued(); }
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
    // A watched read has been answered: the model reply to its last read came, with every line
    // report it asked for.
    void readBackAnswered();
    // The adapter has been opened; the identity request and the read-back go out after what
    // is sent on this signal.
    void adapterConnected();

private:
    AdapterState state_;
    ReportSender sender_;
    Connection connection_;
    ReplyIntake intake_;
    QTimer keepAlive_;
};
