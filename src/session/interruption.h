#pragma once
// What Ctrl-C, SIGTERM, SIGHUP (the terminal closed) and a closed pipe do to a program that writes
// to the adapter through a session. The handlers are process-wide and installed once, by the
// program (shifterctl does); the guards below tell them what the program is doing, and work
// (inertly) without them.
//
// - While a write to the adapter runs (WriteInProgress), the first signal lets it and its
//   verification finish, saying so on standard error; a second ends the program at once with the
//   report the write keeps ready (what reached the adapter, what did not, the way back), on
//   standard error and in the report file beside the snapshot, and the exit code the program
//   gave for that.
// - While a command listens for the stop request (monitor), a signal asks it to end. Device
//   writes run on the device's own threads, so the GUI thread is always there to hear it.
// - Otherwise a signal ends the program as it always would.
// In every case a temporary file that a TemporaryFileGuard names is removed first.
// SIGPIPE is ignored: a reader that has gone makes a write to its stream fail, which ends no
// write to the adapter; a command that only prints (monitor) ends when its output fails.
//
// The handlers only read atomics and prepared byte buffers and call write(), open(), close(),
// unlink() and _exit(). The guards are made and ended on the GUI thread.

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

// What standard error says when `signal` comes first during a write, naming it: "Ctrl-C: finishing
// the write to the adapter; Ctrl-C again to stop now".
const char* finishingTheWrite(int signal);
// What it says before the report when a second one stops the write.
const char* stoppingNow(int signal);

// Installs the handlers of SIGINT, SIGTERM and SIGHUP and ignores SIGPIPE; `stop` is raised while
// a command listens for it, and a write stopped by a second signal ends the program with
// `stoppedWriteExitCode`.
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
    // Where a second signal keeps that report too; none when empty or too long to keep.
    void setReportFile(const QByteArray& path);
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
