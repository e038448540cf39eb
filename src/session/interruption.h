#pragma once
// What Ctrl-C and SIGTERM do to a program that writes to the adapter through a session. The
// handlers are process-wide and installed once, by the program (shifterctl does); the guards below
// tell them what the program is doing, and work (inertly) without them.
//
// - While a write to the adapter runs (WriteInProgress), the first signal lets it and its
//   verification finish, saying so on standard error; a second ends the program at once with the
//   report the write keeps ready (what reached the adapter, what did not, the way back) and the
//   exit code the program gave for that.
// - While a command listens for the stop request (monitor), a signal asks it to end. Device
//   writes run on the device's I/O thread, so the GUI thread is always there to hear it.
// - Otherwise a signal ends the program as it always would.
// In every case a temporary file that a TemporaryFileGuard names is removed first.
//
// The handlers only read atomics and prepared byte buffers and call write(), unlink() and
// _exit(). The guards are made and ended on the GUI thread.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>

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

// What standard error says when a first signal comes during a write.
inline constexpr const char* FINISHING_THE_WRITE =
    "finishing the write to the adapter; Ctrl-C again to stop now";

// Installs the handlers of SIGINT and SIGTERM; `stop` is raised while a command listens for it,
// and a write stopped by a second signal ends the program with `stoppedWriteExitCode`.
void installInterruptionHandlers(StopRequest& stop, int stoppedWriteExitCode);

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
