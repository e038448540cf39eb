#pragma once
// Finds the adapter, opens it, notices when it is unplugged and opens it again when it is back,
// driven by the watchdog (500 ms) and keep-alive (5000 ms) ticks. It sends the read-backs of a
// connection and watches when a read is answered. GUI thread only. Sends go to the open device,
// whose reports of each send come back to the GUI thread, maybe after the reply they asked for; a
// send that has not returned when its handle closes counts as failed.

#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "gui_thread_calls.h"
#include "hid_access.h"
#include "report_sender.h"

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

    // The send path of every output report: `returned` is told, on the GUI thread, whether the
    // send worked. It fails at once when no adapter handle is open.
    void sendReport(std::span<const std::uint8_t> report, std::function<void(bool sent)> returned);

    // Sends the read-back sequence, watched.
    void readValues();
    // From now on a connection reads what the adapter stores once, when it opens, and not again
    // on the identity reply: enough for a command, which waits for the answers anyway (the window
    // keeps both reads).
    void readBackOnceAtConnection() { readBackOnIdentity_ = false; }
    // Reads whose answers are watched: the read-back sequence (every line, then the model) and
    // the model read alone, for the caller to run. A watched read waits for its answer from the
    // moment it is made, so one whose send fails is never answered; one whose sequence ends
    // before its first report went out (a newer request of its kind took its place) is
    // forgotten. It is answered when, after its last read went out, the adapter reports a model
    // (any code), and every line report it asks for came after its first report went out. Reads
    // are answered in the order they were made; a new connection forgets those still waiting.
    Sequence watchedReadBack();
    Sequence watchedModelRead();
    // Whether no watched read waits for its answer.
    bool readsAnswered();
    // The line reports (LineReport::arrived bits) that the oldest waiting read has not had yet.
    std::uint8_t linesAwaited();

    // What the reply intake heard. The adapter answered the identity request: the status line
    // says so, and the first answer after a connection reads what the adapter holds.
    void identityReceived();
    void replyReceived(int replyType);

    // Closes the open handle; sends that have not returned fail.
    void closeDevice();

    bool isConnected() const { return connected_; }
    // The status entry that stands for the connection.
    int currentStatus() const { return currentStatus_; }
    // Whether the identity reply of this connection has started its read-back.
    bool identityReplied() const { return firstRead_ != 0; }
    // The handle in use, if any; for telling handles apart, not for talking to the device.
    const HidDevice* device() const { return device_.get(); }

signals:
    // A watched read has been answered.
    void readBackAnswered();
    // A handle has opened and reads; nothing has been sent to it yet.
    void opened();

private:
    struct Watch {
        std::uint8_t asked = 0;  // LineReport::arrived bits
        std::uint8_t arrived = 0;
        bool started = false;      // its first report has gone out
        bool lastReadOut = false;  // its last read has gone out
        bool lastReadFailed = false;
        // Set when the sequence ended or was dropped.
        bool sequenceGone = false;
        bool forgotten() const { return sequenceGone && !started; }
        void start() {
            started = true;
            arrived = 0;
        }
    };
    Sequence watched(Sequence reads, std::uint8_t asked);
    void forgetDroppedReads();
    void modelReplyReceived();

    bool openDevice();
    void showNotConnected();
    // A found adapter that cannot be opened is explained once per reason, until it opens or is
    // gone.
    void explainOpenFailure();
    void clearExplanation();
    void sendReturned(std::uint64_t send, bool sent);
    void failUnreturnedSends();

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
    bool readBackOnIdentity_ = true;
    std::string explained_;
    std::deque<std::shared_ptr<Watch>> watches_;
    // Sends handed to the device that have not returned, by number.
    std::map<std::uint64_t, std::function<void(bool sent)>> unreturned_;
    std::uint64_t lastSend_ = 0;
    GuiThreadCalls sendReports_;
};
