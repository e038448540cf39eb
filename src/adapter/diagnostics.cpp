#include "diagnostics.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "thread_name.h"
#include "whole_write.h"

namespace {

using Sink = std::function<void(std::string_view)>;

struct Output {
    Sink sink;
    std::string waiting;
    int openBatches = 0;
};

Output& standardOutput() {
    static Output current;
    return current;
}

Sink& errorSink() {
    static Sink current;
    return current;
}

// How long the end of the program waits for the last lines to leave.
constexpr auto EXIT_WAIT = std::chrono::milliseconds(100);

// Made on first use and never destroyed: a writer held by a stalled reader at the end of the
// program must not hold the exit, nor find its buffer gone. The last lines get a moment to leave
// when the program ends.
DiagnosticWriter& programWriter() {
    static DiagnosticWriter* const writer = [] {
        // A reader that has gone ends the stream, not the program.
        std::signal(SIGPIPE, SIG_IGN);
        auto* made = new DiagnosticWriter(STDOUT_FILENO, STDERR_FILENO);
        std::atexit([] { waitForDiagnostics(EXIT_WAIT); });
        return made;
    }();
    return *writer;
}

void handOnWaitingLines() {
    std::string& waiting = standardOutput().waiting;
    if (waiting.empty()) return;
    programWriter().write(DiagnosticWriter::Stream::Output, waiting);
    waiting.clear();
}

std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

void writeDiagnosticLine(std::string_view line) {
    Output& out = standardOutput();
    if (out.sink) {
        out.sink(line);
        return;
    }
    out.waiting.append(line);
    out.waiting += '\n';
    if (out.openBatches == 0) handOnWaitingLines();
}

void writeErrorLine(std::string_view line) {
    if (const Sink& sink = errorSink()) {
        sink(line);
        return;
    }
    std::string text(line);
    text += '\n';
    programWriter().write(DiagnosticWriter::Stream::Error, text);
}

bool waitForDiagnostics(std::chrono::milliseconds limit) {
    return programWriter().waitUntilWritten(limit);
}

DiagnosticBatch::DiagnosticBatch() {
    ++standardOutput().openBatches;
}

DiagnosticBatch::~DiagnosticBatch() {
    if (--standardOutput().openBatches == 0) handOnWaitingLines();
}

void setDiagnosticSink(Sink sink) {
    standardOutput().sink = std::move(sink);
}

void setErrorSink(Sink sink) {
    errorSink() = std::move(sink);
}

DiagnosticWriter::DiagnosticWriter(int outputFd, int errorFd, std::size_t capacity)
    : fds_{outputFd, errorFd}, capacity_(capacity) {
    thread_ = std::thread(&DiagnosticWriter::writeUntilStopped, this);
}

DiagnosticWriter::~DiagnosticWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DiagnosticWriter::write(Stream stream, std::string_view lines) {
    {
        const std::lock_guard lock(mutex_);
        if (waitingBytes_ + lines.size() > capacity_) {
            dropped_ += lineCount(lines);
            return;
        }
        waitingBytes_ += lines.size();
        waiting_.push_back({stream, std::string(lines)});
    }
    wake_.notify_all();
}

bool DiagnosticWriter::waitUntilWritten(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, limit,
                          [this] { return waiting_.empty() && !writing_ && dropped_ == 0; });
}

// Takes everything waiting at once and writes it outside the lock. Having written all there was,
// it has caught up: the lines dropped meanwhile are told, once.
void DiagnosticWriter::writeUntilStopped() {
    nameThisThread("diagnostics");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty() || dropped_ > 0; });
        if (waiting_.empty() && dropped_ == 0) return;
        std::deque<Piece> taken = std::exchange(waiting_, {});
        waitingBytes_ = 0;
        const std::size_t dropped = taken.empty() ? std::exchange(dropped_, 0) : 0;
        writing_ = true;
        lock.unlock();
        for (const Piece& piece : taken) writePiece(piece);
        if (dropped > 0)
            writePiece({Stream::Output, std::to_string(dropped) +
                                            " diagnostic lines dropped: the output could not "
                                            "keep up\n"});
        lock.lock();
        writing_ = false;
        wake_.notify_all();
    }
}

// A stream that has ended takes nothing more; the writer thread alone touches the descriptors.
void DiagnosticWriter::writePiece(const Piece& piece) {
    int& fd = fds_[piece.stream == Stream::Output ? 0 : 1];
    if (fd < 0) return;
    if (!writeWhole(fd, piece.text)) fd = -1;
}
