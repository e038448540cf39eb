#include "interruption.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "adapter/whole_write.h"

namespace {

// Room for a partial-write report: six lines, a model and a path make well under this.
constexpr std::size_t REPORT_ROOM = 8192;
constexpr std::size_t PATH_ROOM = 4096;

// The report lives in two buffers: the GUI thread fills the one not shown, then switches, so a
// handler never reads a buffer that is being written.
struct PreparedReport {
    std::array<std::array<char, REPORT_ROOM>, 2> texts{};
    std::array<std::atomic<std::size_t>, 2> lengths{};
    std::atomic<int> shown{0};
};

std::atomic<bool> writing{false};
std::atomic<int> signalsDuringWrite{0};
PreparedReport report;
std::array<char, PATH_ROOM> temporaryPath{};
std::atomic<bool> temporaryPathSet{false};
const StopRequest* stopRequest = nullptr;
int stoppedWriteExit = 1;
int stopPipe[2] = {-1, -1};

void writeLine(const char* text) {
    writeWhole(STDERR_FILENO, text);
    writeWhole(STDERR_FILENO, "\n");
}

void removeTemporaryFile() {
    if (temporaryPathSet) ::unlink(temporaryPath.data());
}

void onSignal(int signal) {
    const int savedErrno = errno;
    if (writing) {
        if (signalsDuringWrite++ == 0) {
            writeLine(FINISHING_THE_WRITE);
            errno = savedErrno;
            return;
        }
        const int shown = report.shown;
        writeWhole(STDERR_FILENO, {report.texts[shown].data(), report.lengths[shown]});
        removeTemporaryFile();
        ::_exit(stoppedWriteExit);
    }
    if (stopRequest != nullptr && stopRequest->isHeard()) {
        // A command that listens has nothing to finish.
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
        errno = savedErrno;
        return;
    }
    removeTemporaryFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void installInterruptionHandlers(StopRequest& stop, int stoppedWriteExitCode) {
    if (::pipe(stopPipe) != 0) return;
    stopRequest = &stop;
    stoppedWriteExit = stoppedWriteExitCode;
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &stop);
    QObject::connect(notifier, &QSocketNotifier::activated, &stop, [&stop] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(stopPipe[0], &byte, 1);
        emit stop.requested();
    });
    // A system call that the signal interrupts is restarted, not failed: the handler
    // itself decides what the signal does.
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

WriteInProgress::WriteInProgress() {
    signalsDuringWrite = 0;
    setReportIfStopped({});
    writing = true;
}

WriteInProgress::~WriteInProgress() {
    writing = false;
}

void WriteInProgress::setReportIfStopped(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const int hidden = 1 - report.shown;
    const std::size_t length = std::min(static_cast<std::size_t>(bytes.size()), REPORT_ROOM);
    std::copy_n(bytes.constData(), length, report.texts[hidden].data());
    report.lengths[hidden] = length;
    report.shown = hidden;
}

bool WriteInProgress::wasInterrupted() const {
    return signalsDuringWrite > 0;
}

TemporaryFileGuard::TemporaryFileGuard(const QByteArray& path) {
    const std::size_t length = std::min(static_cast<std::size_t>(path.size()), PATH_ROOM - 1);
    std::copy_n(path.constData(), length, temporaryPath.data());
    temporaryPath[length] = '\0';
    // A cut path names another file; then it is left rather than a wrong one removed.
    temporaryPathSet = length == static_cast<std::size_t>(path.size());
}

TemporaryFileGuard::~TemporaryFileGuard() {
    temporaryPathSet = false;
}
