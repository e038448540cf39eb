#pragma once
// Diagnostic lines: plain text, one line per event, no prefix. The echo of the adapter's reports
// and the failure lines of sends go to standard output; explanations of problems the user has to
// solve go to standard error. Lines written inside a DiagnosticBatch leave together, in order,
// when the batch ends.
//
// A writer thread of their own takes the lines to the two streams through a bounded buffer, so
// that a reader too slow to keep up (a pager held, a terminal scrolled back) never holds the GUI
// thread. A line that finds the buffer full is dropped and counted; once the writer has caught up
// it writes one line "N diagnostic lines dropped: the output could not keep up". A stream whose
// reader has gone (a closed pipe) ends: what is meant for it is discarded from then on, and the
// program goes on, as SIGPIPE is ignored.
//
// writeDiagnosticLine, writeErrorLine and DiagnosticBatch: GUI thread only. DiagnosticWriter:
// its methods may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

void writeDiagnosticLine(std::string_view line);
void writeErrorLine(std::string_view line);
// Waits at most `limit` for the writer to write what it holds; false if it did not. The end of the
// program waits a moment by itself.
bool waitForDiagnostics(std::chrono::milliseconds limit);

// Gathers the standard-output lines written while it lives. Batches may nest; the outermost one
// hands them on.
class DiagnosticBatch {
public:
    DiagnosticBatch();
    ~DiagnosticBatch();
    DiagnosticBatch(const DiagnosticBatch&) = delete;
    DiagnosticBatch& operator=(const DiagnosticBatch&) = delete;
};

// Tests capture the lines; an empty function restores the stream.
void setDiagnosticSink(std::function<void(std::string_view)> sink);
void setErrorSink(std::function<void(std::string_view)> sink);

// The writer thread and its bounded buffer over two file descriptors. The program's writer, over
// standard output and standard error, lives until the process ends; a writer of a test ends when
// it is destroyed, once what it holds is written or its streams have ended.
class DiagnosticWriter {
public:
    static constexpr std::size_t CAPACITY = 1 << 20;
    enum class Stream { Output, Error };

    DiagnosticWriter(int outputFd, int errorFd, std::size_t capacity = CAPACITY);
    ~DiagnosticWriter();
    DiagnosticWriter(const DiagnosticWriter&) = delete;
    DiagnosticWriter& operator=(const DiagnosticWriter&) = delete;

    // Whole lines, each ending in a newline; returns at once.
    void write(Stream stream, std::string_view lines);
    bool waitUntilWritten(std::chrono::milliseconds limit);

private:
    struct Piece {
        Stream stream;
        std::string text;
    };
    void writeUntilStopped();
    void writePiece(const Piece& piece);

    // Touched by the writer thread alone once it runs; -1 for a stream that has ended.
    int fds_[2];
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_: the text waiting, in order of writing, its size, the lines dropped since
    // the writer last caught up, and whether the writer holds text it has not yet written.
    std::deque<Piece> waiting_;
    std::size_t waitingBytes_ = 0;
    std::size_t dropped_ = 0;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
