#include "reading_device.h"

#include <algorithm>
#include <array>

#include "thread_name.h"

bool ReadingHidDevice::open() {
    if (open_) return true;
    open_ = openHandle();
    openError_ = open_ ? std::string() : openFailureReason();
    return open_;
}

bool ReadingHidDevice::setInputReportCallback(InputReportCallback callback) {
    if (!open_ || !callback || reader_.joinable() || !beginReading()) return false;
    stopReading_ = false;
    readFailed_ = false;
    reader_ = std::thread(&ReadingHidDevice::readUntilStopped, this, std::move(callback));
    return true;
}

bool ReadingHidDevice::isPluggedIn() const {
    if (readFailed_) return false;
    if (reader_.joinable()) return true;
    return isListed();
}

bool ReadingHidDevice::send(std::span<const std::uint8_t> report) {
    if (!open_) return false;
    const std::unique_lock handle = takeHandle();
    return writeReport(report);
}

void ReadingHidDevice::close() {
    stopReading_ = true;
    handleFree_.notify_all();
    if (reader_.joinable()) reader_.join();
    if (!open_) return;
    open_ = false;
    closeHandle();
}

// Announces the wait first, so that the reader does not take the handle again in between.
std::unique_lock<std::mutex> ReadingHidDevice::takeHandle() {
    ++waitingCalls_;
    std::unique_lock handle(handleMutex_);
    --waitingCalls_;
    handleFree_.notify_all();
    return handle;
}

// Runs on the reader thread. The report goes to the callback after the handle is given back,
// so a slow callback never holds up a send.
void ReadingHidDevice::readUntilStopped(const InputReportCallback& callback) {
    nameThisThread("hid reader");
    std::array<std::uint8_t, 1 + MAX_REPORT_SIZE> buffer{};
    while (!stopReading_) {
        int length = 0;
        {
            std::unique_lock handle(handleMutex_);
            handleFree_.wait(handle, [this] { return waitingCalls_ == 0 || stopReading_; });
            if (stopReading_) return;
            length = readReport(std::span(buffer).subspan(1), READ_TIMEOUT_MS);
        }
        if (length < 0) {
            readFailed_ = true;
            return;
        }
        if (length == 0) continue;
        // A backend never returns more than it was given room for; the bound says so here too.
        const std::size_t data = std::min(static_cast<std::size_t>(length), MAX_REPORT_SIZE);
        buffer[0] = 0;
        callback(std::span<const std::uint8_t>(buffer.data(), data + 1));
    }
}
