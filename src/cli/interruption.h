#pragma once
// What Ctrl-C and SIGTERM do to shifterctl. The handlers are process-wide and installed once, by
// main(); the guards below tell them what the program is doing, and work (inertly) without them.
//
// - While a write to the adapter runs (WriteInProgress), the first signal lets it and its
//   verification finish, saying so on standard error; a second ends the program at once with the
//   report the write keeps ready (what reached the adapter, what did not, the way back), exit 3.
// - While a command listens for the stop request (monitor), a signal asks it to end. Device
//   writes run on the device's I/O thread, so the GUI thread is always there to hear it.
// - Otherwise a signal ends the program as it always would.
// In every case a temporary file that a TemporaryFileGuard names is removed first.
//
// The handlers only read atomics and prepared byte buffers and call write(), unlink() and
// _exit(). The guards are made and ended on the GUI thread.

#include <QByteArray>
#include <QString>
#include <csignal>

#include "cli_environment.h"

// What standard error says when a first signal comes during a write.
inline constexpr const char* FINISHING_THE_WRITE =
    "finishing the write to the adapter; Ctrl-C again to stop now";

// Installs the handlers of SIGINT and SIGTERM; `stop` is raised while a command listens for it.
void installInterruptionHandlers(StopRequest& stop);

class WriteInProgress {
public:
    WriteInProgress();
    ~WriteInProgress();
    WriteInProgress(const WriteInProgress&) = delete;
    WriteInProgress& operator=(const WriteInProgress&) = delete;

    // The report that a second signal writes to standard error before the program ends; kept up
    // to date as the write goes on. Texts longer than the room kept for it are cut short.
    void setReportIfStopped(const QString& text);
    // Whether a signal came while this write ran.
    bool wasInterrupted() const;
};

// While one lives, the file at `path` is removed if a signal ends the program.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(const QByteArray& path);
    ~TemporaryFileGuard();
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
};

// While one lives, SIGINT and SIGTERM are kept off this thread, and off every thread it starts
// meanwhile: a device's I/O thread is started under it, so that the signals always reach the
// GUI thread and never end a reader's wait for the device early (hidapi takes an interrupted
// wait for a lost device).
class SignalsKeptOff {
public:
    SignalsKeptOff();
    ~SignalsKeptOff();
    SignalsKeptOff(const SignalsKeptOff&) = delete;
    SignalsKeptOff& operator=(const SignalsKeptOff&) = delete;

private:
    sigset_t previous_;
};
