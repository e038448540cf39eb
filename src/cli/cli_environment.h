#pragma once
// What a shifterctl command works with: the HID access layer, the output streams, the system the
// doctor examines, how long to wait for each answer of the adapter, the request to stop a
// command that runs until it is told to, and where the values from before a write are kept. main()
// makes the real one; tests make their own. GUI thread only.

#include <QObject>
#include <QTextStream>
#include <atomic>

#include "doctor.h"

class HidAccess;

// Asks a running command to end, as Ctrl-C does. Only a command that runs until it is told to
// listens; while none does, Ctrl-C ends the program as it always would. isHeard() may be read
// from a signal handler.
class StopRequest : public QObject {
    Q_OBJECT
public:
    bool isHeard() const { return heard_; }
    void setHeard(bool heard) { heard_ = heard; }

signals:
    void requested();

private:
    std::atomic<bool> heard_{false};
};

struct CliEnvironment {
    // How long the adapter may take to answer one request.
    static constexpr int REPLY_TIMEOUT_MS = 3000;

    HidAccess& hid;
    QTextStream& out;
    QTextStream& err;
    DoctorSystem system{};
    int replyTimeoutMs = REPLY_TIMEOUT_MS;
    StopRequest* stop = nullptr;
    // Where the values from before a write are kept; empty: the state folder of the
    // environment (snapshots.h).
    QString stateFolder = {};
};
