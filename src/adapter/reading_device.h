#pragma once
// The reader-thread lifecycle that every HID backend shares. A backend supplies the platform
// calls on its handle (open, read with a time-out, write, close, whether the device is still
// listed); this class runs the one reader thread of an open device, puts the report-id byte in
// front of each input report, and keeps any two calls on the handle from overlapping.
//
// Why the calls are serialised: hidapi 0.13 keeps one error string per handle, and both a read
// and a write replace it (free, then allocate), so a read on the reader thread and a write on
// the GUI thread that overlap can free the same string twice. The reader therefore holds the
// handle only for one short read at a time and gives way to a waiting send, so a send waits at
// most one read time-out.
//
// Public calls are made on one thread (the GUI thread); the callback runs on the reader thread.
// A backend's destructor must call close(), so the reader is joined while the backend's own
// calls still exist.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "hid_access.h"

class ReadingHidDevice : public HidDevice {
public:
    // How long one read may hold the handle, and so the longest a send or a close waits.
    static constexpr int READ_TIMEOUT_MS = 10;
    // Room for the largest full-speed report, without the report-id byte.
    static constexpr std::size_t MAX_REPORT_SIZE = 64;

    explicit ReadingHidDevice(DeviceInfo info) : info_(std::move(info)) {}
    ReadingHidDevice(const ReadingHidDevice&) = delete;
    ReadingHidDevice& operator=(const ReadingHidDevice&) = delete;

    bool open() final;
    std::string openError() const final { return openError_; }
    bool setInputReportCallback(InputReportCallback callback) final;
    // A reading device learns of a disconnect from its reader, at no cost; any other asks the
    // platform whether the device is still listed.
    bool isPluggedIn() const override;
    bool send(std::span<const std::uint8_t> report) final;
    void close() final;
    const DeviceInfo& info() const final { return info_; }

protected:
    // The platform calls. Each runs with the handle to itself.
    virtual bool openHandle() = 0;
    // Why openHandle() just failed, as the platform says it.
    virtual std::string openFailureReason() const { return "the device could not be opened"; }
    // Called once before the reader starts; false refuses the callback.
    virtual bool beginReading() { return true; }
    // Reads one report without the report-id byte into `buffer`: its length, 0 when none came
    // within `timeoutMs`, or -1 when the device has gone.
    virtual int readReport(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
    virtual bool writeReport(std::span<const std::uint8_t> report) = 0;
    virtual void closeHandle() = 0;
    virtual bool isListed() const = 0;

    bool isOpen() const { return open_; }
    // Whether close() has asked the reader to stop: a read that waits on more than the device
    // (the simulated adapter's held read) looks here to tell when the close has begun.
    bool stopRequested() const { return stopReading_; }

private:
    void readUntilStopped(const InputReportCallback& callback);
    std::unique_lock<std::mutex> takeHandle();

    const DeviceInfo info_;
    bool open_ = false;
    std::string openError_;
    std::thread reader_;
    std::atomic<bool> stopReading_{false};
    std::atomic<bool> readFailed_{false};
    // Calls other than the reader's that wait for the handle; the reader lets them go first.
    std::atomic<int> waitingCalls_{0};
    std::mutex handleMutex_;
    std::condition_variable handleFree_;
};
