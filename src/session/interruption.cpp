#include "interruption.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string_view>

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

// A file name a handler may use, as the C string it needs.
class PreparedPath {
public:
    void prepare(const QByteArray& path) {
        set_ = false;
        const std::size_t length = std::min(static_cast<std::size_t>(path.size()), PATH_ROOM - 1);
        std::copy_n(path.constData(), length, path_.data());
        path_[length] = '\0';
        // A cut path names another file; then it is left alone rather than a wrong one touched.
        set_ = length > 0 && length == static_cast<std::size_t>(path.size());
    }
    void clear() { set_ = false; }
    const char* path() const { return set_ ? path_.data() : nullptr; }

private:
    std::array<char, PATH_ROOM> path_{};
    std::atomic<bool> set_{false};
};

struct SignalTexts {
    int signal;
    const char* finishing;
    const char* stopping;
};

constexpr std::array<SignalTexts, 3> SIGNAL_TEXTS{{
    {SIGINT, "Ctrl-C: finishing the write to the adapter; Ctrl-C again to stop now",
     "Ctrl-C again: stopping now"},
    {SIGTERM, "SIGTERM: finishing the write to the adapter; another SIGTERM or Ctrl-C stops now",
     "SIGTERM again: stopping now"},
    {SIGHUP, "SIGHUP (the terminal closed): finishing the write to the adapter",
     "SIGHUP again: stopping now"},
}};

const SignalTexts& textsOf(int signal) {
    for (const SignalTexts& texts : SIGNAL_TEXTS)
        if (texts.signal == signal) return texts;
    return SIGNAL_TEXTS.front();
}

std::atomic<bool> writing{false};
std::atomic<int> signalsDuringWrite{0};
PreparedReport report;
PreparedPath reportFile;
PreparedPath temporaryFile;
const StopRequest* stopRequest = nullptr;
int stoppedWriteExit = 1;
bool errIsTerminal = false;
int stopPipe[2] = {-1, -1};

// A progress line may stand unfinished on the terminal: the message starts a line of its own.
void writeLine(const char* text) {
    if (errIsTerminal) writeWhole(STDERR_FILENO, "\r\033[K");
    writeWhole(STDERR_FILENO, text);
    writeWhole(STDERR_FILENO, "\n");
}

void keepReportInItsFile(std::string_view text) {
    const char* path = reportFile.path();
    if (path == nullptr) return;
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return;
    writeWhole(file, text);
    ::close(file);
}

void removeTemporaryFile() {
    if (const char* path = temporaryFile.path()) ::unlink(path);
}

void onSignal(int signal) {
    const int savedErrno = errno;
    if (writing) {
        if (signalsDuringWrite++ == 0) {
            writeLine(textsOf(signal).finishing);
            errno = savedErrno;
            return;
        }
        writeLine(textsOf(signal).stopping);
        const int shown = report.shown;
        const std::string_view text{report.texts[shown].data(), report.lengths[shown]};
        writeWhole(STDERR_FILENO, text);
        keepReportInItsFile(text);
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

const char* finishingTheWrite(int signal) {
    return textsOf(signal).finishing;
}

const char* stoppingNow(int signal) {
    return textsOf(signal).stopping;
}

void installInterruptionHandlers(StopRequest& stop, int stoppedWriteExitCode) {
    if (::pipe(stopPipe) != 0) return;
    stopRequest = &stop;
    stoppedWriteExit = stoppedWriteExitCode;
    errIsTerminal = ::isatty(STDERR_FILENO) == 1;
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
    // One signal's handler runs to its end before another's begins.
    for (const SignalTexts& texts : SIGNAL_TEXTS) sigaddset(&action.sa_mask, texts.signal);
    for (const SignalTexts& texts : SIGNAL_TEXTS) ::sigaction(texts.signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

WriteInProgress::WriteInProgress() {
    signalsDuringWrite = 0;
    setReportIfStopped({});
    reportFile.clear();
    writing = true;
}

WriteInProgress::~WriteInProgress() {
    writing = false;
    reportFile.clear();
}

void WriteInProgress::setReportIfStopped(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const int hidden = 1 - report.shown;
    const std::size_t length = std::min(static_cast<std::size_t>(bytes.size()), REPORT_ROOM);
    std::copy_n(bytes.constData(), length, report.texts[hidden].data());
    report.lengths[hidden] = length;
    report.shown = hidden;
}

void WriteInProgress::setReportFile(const QByteArray& path) {
    reportFile.prepare(path);
}

bool WriteInProgress::wasInterrupted() const {
    return signalsDuringWrite > 0;
}

TemporaryFileGuard::TemporaryFileGuard(const QByteArray& path) {
    temporaryFile.prepare(path);
}

TemporaryFileGuard::~TemporaryFileGuard() {
    temporaryFile.clear();
}
