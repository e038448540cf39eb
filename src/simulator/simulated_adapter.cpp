#include "simulated_adapter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <optional>
#include <thread>
#include <utility>

#include "adapter/reading_device.h"

using namespace protocol;

// The queue between an adapter and one device's reader thread, and the device's share of the
// position stream: a position report falls due every interval, built when the reader takes it.
// Like the kernel's queue for a hidraw reader, it keeps the last QUEUED_POSITION_LIMIT reports that
// fell due while the reader was away.
struct ReaderChannel {
    using Clock = std::chrono::steady_clock;
    static constexpr int QUEUED_POSITION_LIMIT = 64;

    explicit ReaderChannel(std::function<std::vector<std::uint8_t>()> positionReport)
        : positionReport(std::move(positionReport)) {}

    const std::function<std::vector<std::uint8_t>()> positionReport;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<std::uint8_t>> pending;
    bool closed = false;
    bool woken = false;
    // The reader waits in a read that only a report, a wake or a close ends.
    bool waitsWithoutLimit = false;
    std::chrono::microseconds streamInterval{0};
    Clock::time_point positionDue;

    void push(std::vector<std::uint8_t> report) {
        {
            std::lock_guard lock(mutex);
            if (closed) return;
            pending.push_back(std::move(report));
        }
        wake.notify_one();
    }

    void stream(std::chrono::microseconds interval) {
        {
            std::lock_guard lock(mutex);
            streamInterval = interval;
            positionDue = Clock::now() + interval;
        }
        wake.notify_one();
    }

    // Reports still pending are dropped, as a device that has gone sends nothing more.
    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
            pending.clear();
        }
        wake.notify_all();
    }

    // Ends the read that waits, or the next one, with 0.
    void wakeReader() {
        {
            std::lock_guard lock(mutex);
            woken = true;
        }
        wake.notify_all();
    }

    // Whether the channel closed within `timeout`.
    bool waitUntilClosed(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, timeout, [this] { return closed; });
    }

    // Like a read with a time-out (-1: none): the next report's length, 0 when none came in
    // time or the reader was woken, -1 once the channel is closed, which is how a read sees an
    // unplugged device.
    int next(std::span<std::uint8_t> buffer, int timeoutMs) {
        const std::optional<Clock::time_point> deadline =
            timeoutMs < 0 ? std::nullopt
                          : std::optional(Clock::now() + std::chrono::milliseconds(timeoutMs));
        std::unique_lock lock(mutex);
        for (;;) {
            if (closed) return -1;
            if (!pending.empty()) {
                const std::vector<std::uint8_t> report = std::move(pending.front());
                pending.pop_front();
                return copyOut(report, buffer);
            }
            const Clock::time_point now = Clock::now();
            const bool streaming = streamInterval.count() > 0;
            if (streaming && now >= positionDue) {
                // Of the reports that fell due while the reader was away, the queue kept the last
                // ones; those before them were lost.
                const Clock::time_point oldestKept =
                    now - (QUEUED_POSITION_LIMIT - 1) * streamInterval;
                positionDue = std::max(positionDue, oldestKept) + streamInterval;
                lock.unlock();  // the report is built under the adapter's lock
                return copyOut(positionReport(), buffer);
            }
            if (std::exchange(woken, false) || (deadline && now >= *deadline)) return 0;
            std::optional<Clock::time_point> until = deadline;
            if (streaming) until = until ? std::min(*until, positionDue) : positionDue;
            if (until)
                wake.wait_until(lock, *until);
            else
                waitWithoutLimit(lock);
        }
    }

    void waitWithoutLimit(std::unique_lock<std::mutex>& lock) {
        waitsWithoutLimit = true;
        wake.notify_all();
        wake.wait(lock);
        waitsWithoutLimit = false;
    }

    bool waitUntilReaderWaitsWithoutLimit(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, timeout, [this] { return waitsWithoutLimit; });
    }

    // A delivered report carries the report-id byte first; the read hands over the rest, as
    // hidapi does for a device without report ids.
    static int copyOut(const std::vector<std::uint8_t>& report, std::span<std::uint8_t> buffer) {
        const std::span<const std::uint8_t> data =
            report.empty() ? std::span<const std::uint8_t>() : std::span(report).subspan(1);
        const std::size_t length = std::min(data.size(), buffer.size());
        std::copy_n(data.begin(), length, buffer.begin());
        return static_cast<int>(length);
    }
};

// One open of a simulated adapter, which its handles share: it counts as closed once the last of
// them is released, as a hidapi device lets go of its node only with its last handle.
class AdapterOpen {
public:
    explicit AdapterOpen(std::shared_ptr<SimulatedAdapter> adapter)
        : adapter_(std::move(adapter)) {}
    ~AdapterOpen() { adapter_->handleClosed(); }
    AdapterOpen(const AdapterOpen&) = delete;
    AdapterOpen& operator=(const AdapterOpen&) = delete;

    SimulatedAdapter& adapter() const { return *adapter_; }

private:
    const std::shared_ptr<SimulatedAdapter> adapter_;
};

// A handle of a SimulatedDevice, whose calls one of the device's threads makes: the reading one,
// or the one that writes beside it.
class SimulatedHandle : public PlatformHandle {
public:
    SimulatedHandle(std::shared_ptr<AdapterOpen> open, unsigned generation)
        : open_(std::move(open)), adapter_(open_->adapter()), generation_(generation) {}

    ~SimulatedHandle() override {
        if (channel_) {
            adapter_.readerJoined(channel_);
            channel_->close();
        }
    }

    SimulatedHandle(const SimulatedHandle&) = delete;
    SimulatedHandle& operator=(const SimulatedHandle&) = delete;

    bool beginReading() override {
        channel_ = adapter_.addReader(generation_);
        return channel_ != nullptr;
    }

    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        if (adapter_.readsFail()) return -1;
        if (adapter_.holdsReads()) return holdUntilUnplugged();
        return channel_->next(buffer, timeoutMs);
    }

    // What the kernel says of a read that fails on a device that stays.
    std::string lastError() const override {
        return adapter_.readsFail() ? "Input/output error" : std::string();
    }

    bool readCanBeWoken() const override { return true; }
    void wakeRead() override { channel_->wakeReader(); }

    // A report of the wrong size never reaches the adapter, nor waits.
    bool write(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() != OUTPUT_REPORT_SIZE) return false;
        OutputReport report{};
        std::copy(bytes.begin(), bytes.end(), report.begin());
        if (!adapter_.waitForSendToReturn(report)) return false;
        return adapter_.receive(generation_, report);
    }

private:
    // A read that waits for the adapter to be unplugged, looking every millisecond whether the
    // close has asked the reader to stop; from then on a thread of its own unplugs the
    // adapter. Whether the unplug came during the close is seen, not assumed: the close is still
    // waiting for this thread when its read ends.
    int holdUntilUnplugged() {
        adapter_.readHeld();
        std::thread unplugging;
        while (!channel_->waitUntilClosed(std::chrono::milliseconds(1)))
            if (stopRequested() && !unplugging.joinable())
                unplugging = std::thread([this] { adapter_.unplug(); });
        if (stopRequested()) adapter_.unpluggedDuringClose();
        if (unplugging.joinable()) unplugging.join();
        return -1;
    }

    const std::shared_ptr<AdapterOpen> open_;
    SimulatedAdapter& adapter_;
    const unsigned generation_;
    std::shared_ptr<ReaderChannel> channel_;
};

// One handle on a simulated adapter, listed under one plug-in of it.
class SimulatedDevice : public ReadingHidDevice {
public:
    SimulatedDevice(std::shared_ptr<SimulatedAdapter> adapter, unsigned generation)
        : ReadingHidDevice(adapter->info_), adapter_(std::move(adapter)), generation_(generation) {}

    ~SimulatedDevice() override {
        close();
        adapter_->handleDestroyed();
    }

    // A failed read says that the device has gone, as in hidapi, before the adapter is asked.
    bool isPluggedIn() const override {
        return ReadingHidDevice::isPluggedIn() && adapter_->isCurrent(generation_);
    }

protected:
    PlatformHandles openHandles() override {
        if (!adapter_->openHandle(generation_)) return {};
        const auto open = std::make_shared<AdapterOpen>(adapter_);
        PlatformHandles handles{std::make_unique<SimulatedHandle>(open, generation_), nullptr};
        if (!adapter_->oneHandlePerOpen())
            handles.writing = std::make_unique<SimulatedHandle>(open, generation_);
        return handles;
    }
    std::string openFailureReason() const override { return adapter_->openFailure(); }
    bool isListed() const override { return adapter_->isCurrent(generation_); }

private:
    const std::shared_ptr<SimulatedAdapter> adapter_;
    const unsigned generation_;
};

SimulatedAdapter::SimulatedAdapter(DeviceInfo info) : info_(std::move(info)) {}

void SimulatedAdapter::plugIn() {
    std::lock_guard lock(mutex_);
    if (pluggedIn_) return;
    pluggedIn_ = true;
    adapterPluggedIn();
    ++generation_;
}

void SimulatedAdapter::unplug() {
    std::lock_guard lock(mutex_);
    pluggedIn_ = false;
    adapterUnplugged();
    closeReadersLocked();
}

bool SimulatedAdapter::isPluggedIn() const {
    std::lock_guard lock(mutex_);
    return pluggedIn_;
}

StoredValues SimulatedAdapter::stored() const {
    std::lock_guard lock(mutex_);
    return model_.stored();
}

void SimulatedAdapter::setStored(const StoredValues& values) {
    std::lock_guard lock(mutex_);
    model_.setStored(values);
}

void SimulatedAdapter::setGearAndButtons(std::uint8_t gear, std::uint8_t buttonsA,
                                         std::uint8_t buttonsB) {
    std::lock_guard lock(mutex_);
    model_.setGearAndButtons(gear, buttonsA, buttonsB);
}

void SimulatedAdapter::setStick(std::uint16_t x, std::uint16_t y) {
    std::lock_guard lock(mutex_);
    model_.setStick(x, y);
}

bool SimulatedAdapter::deliver(const std::vector<std::uint8_t>& report) {
    std::lock_guard lock(mutex_);
    if (readers_.empty()) return false;
    deliverLocked(report);
    return true;
}

void SimulatedAdapter::holdAnswers() {
    std::lock_guard lock(mutex_);
    answersHeld_ = true;
}

void SimulatedAdapter::releaseAnswers() {
    std::lock_guard lock(mutex_);
    answersHeld_ = false;
    for (const std::vector<std::uint8_t>& answer : std::exchange(heldAnswers_, {}))
        deliverLocked(answer);
}

void SimulatedAdapter::startPositionStream(std::chrono::microseconds interval) {
    std::lock_guard lock(mutex_);
    streamInterval_ = interval;
    streamStart_ = std::chrono::steady_clock::now();
    for (const std::shared_ptr<ReaderChannel>& reader : readers_) reader->stream(interval);
}

void SimulatedAdapter::stopPositionStream() {
    startPositionStream(std::chrono::microseconds(0));
}

bool SimulatedAdapter::waitForReadWithoutLimit(std::chrono::milliseconds timeout) {
    std::shared_ptr<ReaderChannel> reader;
    {
        std::lock_guard lock(mutex_);
        if (readers_.empty()) return false;
        reader = readers_.front();
    }
    return reader->waitUntilReaderWaitsWithoutLimit(timeout);
}

void SimulatedAdapter::setStickPath(StickPath path) {
    std::lock_guard lock(mutex_);
    model_.setStickPath(std::move(path));
}

std::vector<std::uint8_t> SimulatedAdapter::positionReport() {
    std::lock_guard lock(mutex_);
    return model_.positionReport(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - streamStart_));
}

std::vector<ReceivedReport> SimulatedAdapter::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void SimulatedAdapter::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

int SimulatedAdapter::openHandleCount() const {
    std::lock_guard lock(mutex_);
    return counts_.opened - counts_.closed;
}

int SimulatedAdapter::liveHandleCount() const {
    std::lock_guard lock(mutex_);
    return liveHandles_;
}

HandleCounts SimulatedAdapter::handleCounts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

std::unique_ptr<HidDevice> SimulatedAdapter::listHandle() {
    std::lock_guard lock(mutex_);
    if (!pluggedIn_) return nullptr;
    ++liveHandles_;
    return std::make_unique<SimulatedDevice>(shared_from_this(), generation_);
}

bool SimulatedAdapter::isCurrent(unsigned generation) const {
    std::lock_guard lock(mutex_);
    return pluggedIn_ && generation == generation_;
}

bool SimulatedAdapter::openHandle(unsigned generation) {
    std::lock_guard lock(mutex_);
    if (!pluggedIn_ || generation != generation_ || opensFail()) return false;
    ++counts_.opened;
    return true;
}

void SimulatedAdapter::handleClosed() {
    std::lock_guard lock(mutex_);
    ++counts_.closed;
}

void SimulatedAdapter::handleDestroyed() {
    std::lock_guard lock(mutex_);
    --liveHandles_;
}

std::shared_ptr<ReaderChannel> SimulatedAdapter::addReader(unsigned generation) {
    std::lock_guard lock(mutex_);
    if (!pluggedIn_ || generation != generation_ || registrationFails()) return nullptr;
    ++counts_.readersStarted;
    auto channel = std::make_shared<ReaderChannel>([this] { return positionReport(); });
    if (streamInterval_.count() > 0) channel->stream(streamInterval_);
    return readers_.emplace_back(std::move(channel));
}

void SimulatedAdapter::readerJoined(const std::shared_ptr<ReaderChannel>& channel) {
    std::lock_guard lock(mutex_);
    std::erase(readers_, channel);
    ++counts_.readersJoined;
}

bool SimulatedAdapter::receive(unsigned generation, const OutputReport& report) {
    std::lock_guard lock(mutex_);
    if (!pluggedIn_ || generation != generation_) return false;
    if (sendFails(report)) return false;
    received_.push_back({report, std::chrono::steady_clock::now()});
    if (!writesIgnored()) model_.store(report);
    std::vector<std::uint8_t> reply = model_.replyTo(report);
    if (reply.empty()) return true;
    if (answersHeld_)
        heldAnswers_.push_back(std::move(reply));
    else
        deliverLocked(reply);
    return true;
}

void SimulatedAdapter::deliverLocked(const std::vector<std::uint8_t>& report) {
    for (const std::shared_ptr<ReaderChannel>& reader : readers_) reader->push(report);
}

void SimulatedAdapter::closeReadersLocked() {
    for (const std::shared_ptr<ReaderChannel>& reader : readers_) reader->close();
    readers_.clear();
}

SimulatedHidAccess::SimulatedHidAccess(std::size_t adapterCount) {
    for (std::size_t i = 0; i < adapterCount; ++i) {
        std::array<char, 24> serial{};
        std::snprintf(serial.data(), serial.size(), "SIM%04zu", i);
        adapters_.push_back(std::make_shared<SimulatedAdapter>(
            SimulatedAdapter::infoAt("sim:" + std::to_string(i), serial.data())));
    }
}

std::vector<std::unique_ptr<HidDevice>> SimulatedHidAccess::listDevices(DeviceIds ids) {
    ++enumerations_;
    std::vector<std::unique_ptr<HidDevice>> handles;
    if (ids.vendorId != VID || ids.productId != PID) return handles;
    for (const std::shared_ptr<SimulatedAdapter>& adapter : adapters_)
        if (std::unique_ptr<HidDevice> handle = adapter->listHandle())
            handles.push_back(std::move(handle));
    putInLayerOrder(handles);
    return handles;
}

SimulatedAdapter& SimulatedHidAccess::adapter(std::size_t index) {
    return *adapters_.at(index);
}

int SimulatedHidAccess::enumerationCount() const {
    return enumerations_;
}

int SimulatedHidAccess::openHandleCount() const {
    return sumOverAdapters(&SimulatedAdapter::openHandleCount);
}

int SimulatedHidAccess::liveHandleCount() const {
    return sumOverAdapters(&SimulatedAdapter::liveHandleCount);
}

int SimulatedHidAccess::sumOverAdapters(int (SimulatedAdapter::*count)() const) const {
    int sum = 0;
    for (const std::shared_ptr<SimulatedAdapter>& adapter : adapters_) sum += (*adapter.*count)();
    return sum;
}
