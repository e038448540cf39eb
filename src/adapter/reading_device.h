#pragma once
// The lifecycle of an open device that every HID backend shares. A backend supplies the platform
// calls on an open handle (read with a time-out, write, release) and whether the device is still
// listed; this class runs the threads of an open device, which make every call on its handles:
// they read input reports, put the report-id byte in front of each, and send the output reports
// the owning thread hands over, telling back when each send returned.
//
// Two handles where the platform allows it: the backend opens the device twice (hidraw through
// hidapi, the simulated adapter), and a reader thread makes every call on the handle that reads,
// a writer thread every call on the handle that writes. A write that the adapter takes slowly,
// or holds, then holds the writer alone: input reports keep reaching the callback meanwhile, and
// the live view keeps moving. Why not two threads on one handle: hidapi 0.13 keeps one error
// string per handle, and both a read and a write replace it (free, then allocate), so a read and
// a write that overlap on one handle can free the same string twice. Each handle has a string of
// its own.
//
// One thread where the platform gives one handle: it reads and, between two reads, makes the
// sends handed to it, so that a slow write stops the reads until it returns.
//
// Either way the owning thread (the GUI thread) never waits for the device: close() stops the
// threads and joins those that end within CLOSE_WAIT_MS; one held in a send past that is left to
// end by itself, releasing its handle once the send returns. Each thread releases its own handle
// as it ends; a backend whose handles must not close apart (hidapi's, as closing either lets go of
// the adapter's lock) has them share what they hold, which goes with the last of them.
//
// The reader and the writer run apart, so the input report that answers a send may reach the
// callback before the send's report.
//
// What an idle device costs: a handle whose read a close (and, on one thread, a send) can wake is
// read without a time-out, so that a device that sends nothing wakes the reader not at all; any
// other is read READ_TIMEOUT_MS at a time, which bounds how long a close or a queued send waits.
// While reports stream, the reader takes what has come in one go and then rests BATCH_PAUSE_MS,
// ready only for a close (or a send it makes), while the platform queues the next reports (the
// kernel keeps 64 of them for a reader), so that 1000 reports a second wake it about a hundred
// times rather than a thousand.
//
// Public calls are made on one thread (the GUI thread); the input callback runs on the reader
// thread and the send reports on the thread that makes the sends, never two of them at once.
// After close() has returned, neither runs again.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "hid_access.h"

// The platform's calls on one open handle. One thread of the device makes them, one at a time,
// and destroys the handle, which releases it, after its last call.
class PlatformHandle {
public:
    virtual ~PlatformHandle() = default;

    // Called once on the reading handle before its first read, on the device's owning thread
    // while no read runs; false refuses the callback.
    virtual bool beginReading() { return true; }
    // Reads one report without the report-id byte into `buffer`: its length, 0 when none came
    // within `timeoutMs`, or -1 when the device has gone. A handle whose read can be woken also
    // takes a `timeoutMs` of -1, no limit, and returns 0 when woken.
    virtual int read(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
    virtual bool write(std::span<const std::uint8_t> report) = 0;
    // Why the last read or write failed, in the platform's words; empty when it does not say.
    virtual std::string lastError() const { return {}; }

    // Whether wakeRead() ends a read that waits; fixed for the handle's life.
    virtual bool readCanBeWoken() const { return false; }
    // Ends the read that waits, or the next read if none waits yet, with 0. Called on the owning
    // thread while the handle lives (the reader has not been told to stop), between the reader's
    // deciding to read and that read's return.
    virtual void wakeRead() {}

    // Set on every handle of the device by close() as it begins, on the closing thread, while a
    // call may run.
    void requestStop() { stopRequested_ = true; }

protected:
    // Whether close() has begun: a call that waits on more than the device (the simulated
    // adapter's held read) looks here to tell when.
    bool stopRequested() const { return stopRequested_; }

private:
    std::atomic<bool> stopRequested_{false};
};

// Waits until every reader and writer thread of this process has ended, each having released its
// handle: also those that a close left to end by themselves; at most `limit`. Whether they all
// have. For a program that must not end before its devices are closed (shifterctl); the window
// never waits.
bool waitUntilEveryDeviceIsReleased(std::chrono::milliseconds limit);

// What a backend's open gives: the handle that reads, and where the platform allows it a second
// handle on the same device that writes. Without one, the reader's thread writes on the reading
// handle. A failed open gives neither; a backend whose second open fails releases the first.
struct PlatformHandles {
    std::unique_ptr<PlatformHandle> reading;
    std::unique_ptr<PlatformHandle> writing;
};

class ReadingHidDevice : public HidDevice {
public:
    // How long one read of a handle that cannot be woken may keep a close, or a send that the
    // reader makes, waiting.
    static constexpr int READ_TIMEOUT_MS = 10;
    // How long the reader rests after taking the reports that had come, unless a close (or a send
    // that it makes) comes first.
    static constexpr int BATCH_PAUSE_MS = 8;
    // Room for the largest full-speed report, without the report-id byte.
    static constexpr std::size_t MAX_REPORT_SIZE = 64;

    explicit ReadingHidDevice(DeviceInfo info);
    ~ReadingHidDevice() override;
    ReadingHidDevice(const ReadingHidDevice&) = delete;
    ReadingHidDevice& operator=(const ReadingHidDevice&) = delete;

    bool open() final;
    std::string openError() const final { return openError_; }
    bool setInputReportCallback(InputReportCallback callback) final;
    // A reading device learns of a disconnect from its read, at no cost; any other asks the
    // platform whether the device is still listed.
    bool isPluggedIn() const override;
    std::string readFailure() const final;
    bool send(std::span<const std::uint8_t> report, SendDone done) final;
    void close() final;
    const DeviceInfo& info() const final { return info_; }

protected:
    // Opens the platform's handles on the device; no reading handle when it cannot be opened.
    virtual PlatformHandles openHandles() = 0;
    // Why openHandles() just failed, as the platform says it.
    virtual std::string openFailureReason() const { return "the device could not be opened"; }
    virtual bool isListed() const = 0;

private:
    // What the device and its threads share; it outlives the device when a close gives up waiting
    // for a thread held in a send.
    struct Io;
    static void runReader(const std::shared_ptr<Io>& io);
    static void runWriter(const std::shared_ptr<Io>& io);

    const DeviceInfo info_;
    std::string openError_;
    std::shared_ptr<Io> io_;
    std::thread reader_;
    std::thread writer_;  // only with a writing handle
};
