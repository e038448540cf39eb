#pragma once
// What a shifterctl command works with: what its session with the adapter works with (the HID
// access layer, the reply time-out, the trace, the progress line, the state folder), the output
// streams, what the user types, the system the doctor examines, the request to stop a command
// that runs until it is told to, and when a held stick has settled. main() makes the real one;
// tests make their own. GUI thread only.

#include <QObject>
#include <QTextStream>

#include "commands/doctor.h"
#include "guided/settling.h"
#include "session/interruption.h"
#include "session/session_environment.h"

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

struct CliEnvironment : SessionEnvironment {
    QTextStream& out;
    QTextStream& err;
    // Standard input, for a file given as "-"; none: standard input is closed.
    QIODevice* in = nullptr;
    DoctorSystem system{};
    StopRequest* stop = nullptr;
    // What the user types; none: standard input is closed, and a command that would ask cannot.
    UserInput* input = nullptr;
    // Where a command talks with the user while it works (prompts, progress), when that is not
    // where its messages go: with --json the messages are collected.
    QTextStream* terminal = nullptr;
    QTextStream& dialogue() { return terminal != nullptr ? *terminal : err; }
    // Whether standard error is a terminal, where a command may show what changes in place.
    bool errIsTerminal = false;
    // Whether long work shows its progress on standard error: on a terminal, unless --quiet.
    bool progressOnTerminal = false;
    // Where --verbose traces the reports, from any thread.
    ReportTrace::Sink traceSink = {};
    // When a held stick counts as settled, for a guided calibration.
    SettlingRule settling = {};
};
