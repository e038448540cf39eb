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

    explicit Io(std::unique_ptr<PlatformHandle> opened) : handle(std::move(opened)) {}

    // Calls `report` (the input callback or a send's report) unless close() has begun; close()
    // waits for one that runs.
    template <typename Report>
    void deliver(Report&& report) {
        const std::lock_guard lock(deliveryMutex);
        if (delivering) report();
    }

    // The read failed, for `why`: the device has gone, and so have the sends it had not made.
    std::deque<QueuedSend> markGone(std::string why) {
        const std::lock_guard lock(mutex);
        gone = true;
        readFailure = std::move(why);
        return std::exchange(sends, {});
    }

    // Owning thread, under mutex: makes a read that waits come back, so that the I/O thread sees
    // the send or the close just asked for. The handle lives while the caller holds the lock:
    // the I/O thread releases it only after it has seen `stopping` under this lock.
    void wakeReadLocked() {
        if (reading) handle->wakeRead();
    }

    bool sendOrStopWaiting() {
        const std::lock_guard lock(mutex);
        return stopping || !sends.empty();
    }

    enum class ReadOutcome { nothing, reports, gone };

    // I/O thread: reads until nothing more waits, the first read waiting up to `timeoutMs`, and
    // hands each report to the callback from the thread's own buffer. A send or a close that
    // comes meanwhile ends it after the report in hand, so that it is not kept waiting.
    ReadOutcome readReports(int timeoutMs) {
        ReadOutcome outcome = ReadOutcome::nothing;
        for (;;) {
            const int wait = outcome == ReadOutcome::reports ? 0 : timeoutMs;
            const int length = handle->read(std::span(buffer).subspan(1), wait);
            if (length < 0) return ReadOutcome::gone;
            if (length == 0) return outcome;
            // A backend never returns more than it was given room for; the bound says so too.
            const std::size_t data = std::min(static_cast<std::size_t>(length), MAX_REPORT_SIZE);
            buffer[0] = 0;
            deliver([&] { callback(std::span<const std::uint8_t>(buffer.data(), data + 1)); });
            outcome = ReadOutcome::reports;
            if (sendOrStopWaiting()) return outcome;
        }
    }

    // I/O thread: the reading is over; after reports the thread rests while the next ones queue
    // up, unless a send or a close comes.
    void endReading(ReadOutcome outcome) {
        std::unique_lock lock(mutex);
        reading = false;
        if (outcome == ReadOutcome::reports)
            wake.wait_for(lock, std::chrono::milliseconds(BATCH_PAUSE_MS),
                          [this] { return stopping || !sends.empty(); });
    }

    // Touched by the I/O thread only once it has started, but for the calls that say so.
    std::unique_ptr<PlatformHandle> handle;
    std::array<std::uint8_t, 1 + MAX_REPORT_SIZE> buffer{};  // I/O thread

    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex.
    std::deque<QueuedSend> sends;
    InputReportCallback callback;
    std::string readFailure;  // the platform's reason, once gone
    bool stopping = false;
    bool ended = false;
    // The I/O thread reads, or is about to: a send or a close wakes the read.
    bool reading = false;
    std::atomic<bool> gone{false};

    std::mutex deliveryMutex;
    bool delivering = true;  // guarded by deliveryMutex
};

namespace {

// The I/O threads that run, each until it has released its handle.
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

}  // namespace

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
    std::unique_ptr<PlatformHandle> handle = openHandle();
    openError_ = handle ? std::string() : openFailureReason();
    if (!handle) return false;
    io_ = std::make_shared<Io>(std::move(handle));
    {
        const std::lock_guard lock(runningThreads().mutex);
        ++runningThreads().count;
    }
    const StopSignalsKeptOff keptOff;
    thread_ = std::thread(&ReadingHidDevice::runIo, io_);
    return true;
}

// The I/O thread reads only once this has run, so beginReading() has the handle to itself.
bool ReadingHidDevice::setInputReportCallback(InputReportCallback callback) {
    if (!io_ || !callback) return false;
    {
        const std::lock_guard lock(io_->mutex);
        if (io_->callback || io_->gone || !io_->handle->beginReading()) return false;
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
        io_->wakeReadLocked();
    }
    io_->wake.notify_all();
    return true;
}

// Nothing is reported from the moment the close begins. A thread that does not end within the
// wait is held in a send; it keeps what it shares with this device alive, releases the handle
// when the send returns, and ends.
void ReadingHidDevice::close() {
    if (!io_) return;
    {
        const std::lock_guard lock(io_->deliveryMutex);
        io_->delivering = false;
    }
    std::unique_lock lock(io_->mutex);
    io_->handle->requestStop();
    io_->stopping = true;
    io_->sends.clear();
    io_->wakeReadLocked();
    io_->wake.notify_all();
    const bool ended = io_->wake.wait_for(lock, std::chrono::milliseconds(CLOSE_WAIT_MS),
                                          [this] { return io_->ended; });
    lock.unlock();
    if (ended)
        thread_.join();
    else
        thread_.detach();
    io_.reset();
}

// Runs on the I/O thread: a queued send goes first, then the reports that have come while a
// callback is registered.
void ReadingHidDevice::runIo(const std::shared_ptr<Io>& io) {
    nameThisThread("hid i/o");
    // A read that a send or a close wakes need not give up waiting by itself.
    const int readTimeoutMs = io->handle->readCanBeWoken() ? -1 : READ_TIMEOUT_MS;
    for (;;) {
        std::optional<Io::QueuedSend> send;
        {
            std::unique_lock lock(io->mutex);
            io->wake.wait(lock, [&io] {
                return io->stopping || !io->sends.empty() || (io->callback && !io->gone);
            });
            if (io->stopping) break;
            if (io->sends.empty()) {
                io->reading = true;
            } else {
                send = std::move(io->sends.front());
                io->sends.pop_front();
            }
        }
        if (send) {
            const bool sent = io->handle->write(send->report);
            io->deliver([&] { send->done(sent); });
            continue;
        }
        const Io::ReadOutcome outcome = io->readReports(readTimeoutMs);
        io->endReading(outcome);
        if (outcome == Io::ReadOutcome::gone)
            for (Io::QueuedSend& failed : io->markGone(io->handle->lastError()))
                io->deliver([&] { failed.done(false); });
    }
    io->handle.reset();
    {
        const std::lock_guard lock(io->mutex);
        io->ended = true;
    }
    io->wake.notify_all();
    RunningThreads& threads = runningThreads();
    {
        const std::lock_guard lock(threads.mutex);
        --threads.count;
    }
    threads.ended.notify_all();
}
