#include "reading_device.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "stop_signals.h"
#include "thread_name.h"

struct ReadingHidDevice::Io {
    struct QueuedSend {
        std::vector<std::uint8_t> report;
        SendDone done;
    };

    explicit Io(PlatformHandles opened)
        : reader(std::move(opened.reading)), writer(std::move(opened.writing)) {}

    // Calls `report` (the input callback or a send's report) unless close() has begun; close()
    // waits for one that runs. The reader and the writer never report at the same time.
    template <typename Report>
    void deliver(Report&& report) {
        const std::lock_guard lock(deliveryMutex);
        if (delivering) report();
    }

    // The read failed, for `why`: the device has gone, and the sends not yet made will fail.
    void markGone(std::string why) {
        {
            const std::lock_guard lock(mutex);
            gone = true;
            readFailure = std::move(why);
        }
        wake.notify_all();
    }

    // Under mutex: whether the reader has something to do besides reading, a close or a send
    // that it makes itself.
    bool readerHasOtherWorkLocked() const { return stopping || (readerWrites && !sends.empty()); }

    // Owning thread, under mutex: makes a read that waits come back, so that the reader sees the
    // close, or the send it makes, just asked for. The handle lives while the caller holds the
    // lock: the reader releases it only after it has seen `stopping` under this lock.
    void wakeReadLocked() {
        if (reading) reader->wakeRead();
    }

    bool readerHasOtherWork() {
        const std::lock_guard lock(mutex);
        return readerHasOtherWorkLocked();
    }

    // Writer: waits for the next send, or for the close. A send whose turn comes after the close
    // has begun is never made.
    std::optional<QueuedSend> nextSend() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !sends.empty(); });
        return stopping ? std::nullopt : takeSendLocked();
    }

    std::optional<QueuedSend> takeSendLocked() {
        QueuedSend send = std::move(sends.front());
        sends.pop_front();
        return send;
    }

    // The sending thread: makes the send on `handle` and reports it. On a device that has gone it
    // fails without a write, which could wait long for a device that will not answer.
    void makeSend(PlatformHandle& handle, QueuedSend& send) {
        const bool sent = !gone && handle.write(send.report);
        deliver([&] { send.done(sent); });
    }

    enum class ReadOutcome { nothing, reports, gone };

    // Reader: reads until nothing more waits, the first read waiting up to `timeoutMs`, and hands
    // each report to the callback from the thread's own buffer. A close, or a send that the reader
    // makes, that comes meanwhile ends it after the report in hand, so that it is not kept waiting.
    ReadOutcome readReports(int timeoutMs) {
        ReadOutcome outcome = ReadOutcome::nothing;
        for (;;) {
            const int wait = outcome == ReadOutcome::reports ? 0 : timeoutMs;
            const int length = reader->read(std::span(buffer).subspan(1), wait);
            if (length < 0) return ReadOutcome::gone;
            if (length == 0) return outcome;
            // A backend never returns more than it was given room for; the bound says so too.
            const std::size_t data = std::min(static_cast<std::size_t>(length), MAX_REPORT_SIZE);
            buffer[0] = 0;
            deliver([&] { callback(std::span<const std::uint8_t>(buffer.data(), data + 1)); });
            outcome = ReadOutcome::reports;
            if (readerHasOtherWork()) return outcome;
        }
    }

    // Reader: the reading is over; after reports the thread rests while the next ones queue up,
    // unless a close, or a send that it makes, comes.
    void endReading(ReadOutcome outcome) {
        std::unique_lock lock(mutex);
        reading = false;
        if (outcome == ReadOutcome::reports)
            wake.wait_for(lock, std::chrono::milliseconds(BATCH_PAUSE_MS),
                          [this] { return readerHasOtherWorkLocked(); });
    }

    // What the reader does next: stop, make a send, or else read.
    struct ReaderTurn {
        bool stop = false;
        std::optional<QueuedSend> send;
    };

    // Reader: waits until there is something to do. A send comes before a read when the reader
    // makes the sends itself; `reading` is set for a read.
    ReaderTurn nextReaderTurn() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return readerHasOtherWorkLocked() || (callback && !gone); });
        if (stopping) return {true, std::nullopt};
        if (readerWrites && !sends.empty()) return {false, takeSendLocked()};
        reading = true;
        return {};
    }

    // The thread that owns `handle` has made its last call: it releases the handle and says so.
    void threadEnded(std::unique_ptr<PlatformHandle>& handle, bool& ended);

    // Each touched by its own thread only once that has started, but for the calls that say so.
    std::unique_ptr<PlatformHandle> reader;
    std::unique_ptr<PlatformHandle> writer;  // null: the reader makes the sends
    const bool readerWrites = writer == nullptr;
    std::array<std::uint8_t, 1 + MAX_REPORT_SIZE> buffer{};  // reader

    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex.
    std::deque<QueuedSend> sends;
    InputReportCallback callback;
    std::string readFailure;  // the platform's reason, once gone
    bool stopping = false;
    bool readerEnded = false;
    bool writerEnded = readerWrites;  // no writer to wait for
    // The reader reads, or is about to: a close (or a send it makes) wakes the read.
    bool reading = false;
    std::atomic<bool> gone{false};

    std::mutex deliveryMutex;
    bool delivering = true;  // guarded by deliveryMutex
};

namespace {

// The reader and writer threads that run, each until it has released its handle.
struct RunningThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

// Never destroyed: a thread that a close left behind may end while the program exits.
RunningThreads& runningThreads() {
    static RunningThreads* const threads = new RunningThreads;
    return *threads;
}

// A thread that ended within the close's wait is joined; one held in a send is left to end.
void joinOrLeave(std::thread& thread, bool ended) {
    if (!thread.joinable()) return;
    if (ended)
        thread.join();
    else
        thread.detach();
}

}  // namespace

void ReadingHidDevice::Io::threadEnded(std::unique_ptr<PlatformHandle>& handle, bool& ended) {
    handle.reset();
    {
        const std::lock_guard lock(mutex);
        ended = true;
    }
    wake.notify_all();
    RunningThreads& threads = runningThreads();
    {
        const std::lock_guard lock(threads.mutex);
        --threads.count;
    }
    threads.ended.notify_all();
}

bool waitUntilEveryDeviceIsReleased(std::chrono::milliseconds limit) {
    RunningThreads& threads = runningThreads();
    std::unique_lock lock(threads.mutex);
    return threads.ended.wait_for(lock, limit, [&threads] { return threads.count == 0; });
}

ReadingHidDevice::ReadingHidDevice(DeviceInfo info) : info_(std::move(info)) {}

ReadingHidDevice::~ReadingHidDevice() {
    close();
}

bool ReadingHidDevice::open() {
    if (io_) return true;
    PlatformHandles handles = openHandles();
    openError_ = handles.reading ? std::string() : openFailureReason();
    if (!handles.reading) return false;
    io_ = std::make_shared<Io>(std::move(handles));
    const bool ownWriter = !io_->readerWrites;
    {
        const std::lock_guard lock(runningThreads().mutex);
        runningThreads().count += ownWriter ? 2 : 1;
    }
    const StopSignalsKeptOff keptOff;
    reader_ = std::thread(&ReadingHidDevice::runReader, io_);
    if (ownWriter) writer_ = std::thread(&ReadingHidDevice::runWriter, io_);
    return true;
}

// The reader reads only once this has run, so beginReading() has the handle to itself.
bool ReadingHidDevice::setInputReportCallback(InputReportCallback callback) {
    if (!io_ || !callback) return false;
    {
        const std::lock_guard lock(io_->mutex);
        if (io_->callback || io_->gone || !io_->reader->beginReading()) return false;
        io_->callback = std::move(callback);
    }
    io_->wake.notify_all();
    return true;
}

bool ReadingHidDevice::isPluggedIn() const {
    if (io_) {
        if (io_->gone) return false;
        const std::lock_guard lock(io_->mutex);
        if (io_->callback) return true;
    }
    return isListed();
}

// A read fails when the device goes; one that is still listed has stayed.
std::string ReadingHidDevice::readFailure() const {
    if (!io_ || !io_->gone || !isListed()) return {};
    std::string why;
    {
        const std::lock_guard lock(io_->mutex);
        why = io_->readFailure;
    }
    return why.empty() ? std::string("the read failed") : why;
}

bool ReadingHidDevice::send(std::span<const std::uint8_t> report, SendDone done) {
    if (!io_) return false;
    {
        const std::lock_guard lock(io_->mutex);
        if (io_->stopping || io_->gone) return false;
        io_->sends.push_back({{report.begin(), report.end()}, std::move(done)});
        if (io_->readerWrites) io_->wakeReadLocked();
    }
    io_->wake.notify_all();
    return true;
}

// Nothing is reported from the moment the close begins. A thread that does not end within the
// wait is held in a send; it keeps what it shares with this device alive, releases its handle
// when the send returns, and ends.
void ReadingHidDevice::close() {
    if (!io_) return;
    {
        const std::lock_guard lock(io_->deliveryMutex);
        io_->delivering = false;
    }
    std::unique_lock lock(io_->mutex);
    // Each handle lives until its thread has seen `stopping`, set here under the lock.
    io_->reader->requestStop();
    if (io_->writer) io_->writer->requestStop();
    io_->stopping = true;
    io_->sends.clear();
    io_->wakeReadLocked();
    io_->wake.notify_all();
    io_->wake.wait_for(lock, std::chrono::milliseconds(CLOSE_WAIT_MS),
                       [this] { return io_->readerEnded && io_->writerEnded; });
    const bool readerEnded = io_->readerEnded;
    const bool writerEnded = io_->writerEnded;
    lock.unlock();
    joinOrLeave(reader_, readerEnded);
    joinOrLeave(writer_, writerEnded);
    io_.reset();
}

// Runs on the reader thread: a send that it makes goes first, then the reports that have come
// while a callback is registered.
void ReadingHidDevice::runReader(const std::shared_ptr<Io>& io) {
    nameThisThread(io->readerWrites ? "hid i/o" : "hid read");
    // A read that a close (or a send it makes) wakes need not give up waiting by itself.
    const int readTimeoutMs = io->reader->readCanBeWoken() ? -1 : READ_TIMEOUT_MS;
    for (;;) {
        Io::ReaderTurn turn = io->nextReaderTurn();
        if (turn.stop) break;
        if (turn.send) {
            io->makeSend(*io->reader, *turn.send);
            continue;
        }
        const Io::ReadOutcome outcome = io->readReports(readTimeoutMs);
        io->endReading(outcome);
        if (outcome == Io::ReadOutcome::gone) io->markGone(io->reader->lastError());
    }
    io->threadEnded(io->reader, io->readerEnded);
}

// Runs on the writer thread: the sends, in the order they were handed over, until the close.
void ReadingHidDevice::runWriter(const std::shared_ptr<Io>& io) {
    nameThisThread("hid write");
    while (std::optional<Io::QueuedSend> send = io->nextSend()) io->makeSend(*io->writer, *send);
    io->threadEnded(io->writer, io->writerEnded);
}
