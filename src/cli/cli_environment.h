#pragma once
// What a shifterctl command works with: the HID access layer, the output streams, what the user
// types, the system the doctor examines, how long to wait for each answer of the adapter, the
// request to stop a command that runs until it is told to, where the values from before a write
// are kept, and when a held stick has settled. main() makes the real one; tests make their own.
// GUI thread only.

#include <QObject>
#include <QTextStream>
#include <atomic>
#include <memory>

#include "doctor.h"
#include "guided/settling.h"
#include "report_trace.h"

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

// The lines the user types, for a command that asks: each as it is entered, without its line
// end, and the end of the input. Nothing is taken before start(), so that a command that does not
// ask leaves the input alone. standard_input.h reads standard input into one.
class UserInput : public QObject {
    Q_OBJECT
public:
    virtual void start() {}
    bool hasEnded() const { return ended_; }

signals:
    void lineEntered(const QString& line);
    void ended();

protected:
    void setEnded() {
        ended_ = true;
        emit ended();
    }

private:
    bool ended_ = false;
};

struct CliEnvironment {
    // How long the adapter may take to answer one request.
    static constexpr int REPLY_TIMEOUT_MS = 3000;

    HidAccess& hid;
    QTextStream& out;
    QTextStream& err;
    // Standard input, for a file given as "-"; none: it is empty.
    QIODevice* in = nullptr;
    DoctorSystem system{};
    int replyTimeoutMs = REPLY_TIMEOUT_MS;
    StopRequest* stop = nullptr;
    // What the user types; none: a command that would ask takes the input as ended.
    UserInput* input = nullptr;
    // Where a command talks with the user while it works (prompts, progress), when that is not
    // where its messages go: with --json the messages are collected.
    QTextStream* terminal = nullptr;
    QTextStream& dialogue() { return terminal != nullptr ? *terminal : err; }
    // Whether standard error is a terminal, where a command may show what changes in place.
    bool errIsTerminal = false;
    // Whether long work shows its progress on standard error: on a terminal, unless --quiet.
    bool showProgress = false;
    // Where --verbose traces the reports, from any thread; and the trace while it is on.
    ReportTrace::Sink traceSink = {};
    std::shared_ptr<const ReportTrace> trace = {};
    // When a held stick counts as settled, for a guided calibration.
    SettlingRule settling = {};
    // Where the values from before a write are kept; empty: the state folder of the
    // environment (snapshots.h).
    QString stateFolder = {};
};
