#pragma once
// An in-process shifter adapter behind the HidAccess interface, for driving the adapter link
// without hardware.
//
// Its devices share the lifecycle of an open device with the real backend: an open device has a
// reading handle on a reader thread and a writing handle on a writer thread (one handle on one
// thread while the adapter gives one handle per open, fault_hooks.h), every input report
// (replies, position reports, raw reports a test delivers) reaches the callback on the reader
// thread, report-id byte first, and each send is reported on the thread that made it. Replies
// therefore cross threads exactly as they do in the program.
//
// What the adapter stores and answers is its device model (adapter_model.h); the faults a test
// can make it show are its fault hooks (fault_hooks.h). This file is the transport between them
// and the adapter link: listing, handles, their reads and the position stream.
//
// Adapter n of a SimulatedHidAccess is listed under the path "sim:n" with the serial number
// "SIM000n"; an open that is made to fail gives the reason "Permission denied", as an adapter
// whose device node the user may not open does.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "adapter/hid_access.h"
#include "adapter/protocol.h"
#include "adapter_model.h"
#include "fault_hooks.h"

// What an adapter's handles have done over its whole life, for finding what a test leaves behind:
// opens against closes (an open is closed once the last of its handles is released), and reader
// threads started against reader threads joined.
struct HandleCounts {
    int opened = 0;
    int closed = 0;
    int readersStarted = 0;
    int readersJoined = 0;
};

// An output report that reached the adapter, stamped when it arrived.
struct ReceivedReport {
    protocol::OutputReport bytes;
    std::chrono::steady_clock::time_point at;
};

class AdapterOpen;
struct ReaderChannel;
class SimulatedDevice;
class SimulatedHandle;

// One adapter: its device model behind the HID access interface, with the fault hooks a test
// sets. Plugged in when created. Every method is safe to call from any thread.
class SimulatedAdapter : public FaultHooks, public std::enable_shared_from_this<SimulatedAdapter> {
public:
    // What its identity reply carries.
    static constexpr std::uint8_t DEVICE_CODE = AdapterModel::DEVICE_CODE;
    static constexpr std::uint8_t FIRMWARE_VERSION = AdapterModel::FIRMWARE_VERSION;
    static constexpr const char* PRODUCT = "Shifter adapter (simulated)";

    // What the enumeration tells of a simulated adapter at `path`: one vendor-defined
    // interface, as the real adapter has.
    static DeviceInfo infoAt(std::string path, std::string serial) {
        return {std::move(path), std::move(serial), PRODUCT, 0, 0xFF00, 0x01};
    }

    explicit SimulatedAdapter(DeviceInfo info = infoAt("sim:0", "SIM0000"));
    SimulatedAdapter(const SimulatedAdapter&) = delete;
    SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

    // Unplugging ends the readers of all handles, as a read error does in hidapi; those handles
    // stay "not plugged in" for good and their sends fail. Plugging in again makes the adapter
    // listed once more, under new handles.
    void plugIn();
    void unplug();
    bool isPluggedIn() const;

    StoredValues stored() const;
    void setStored(const StoredValues& values);
    void setGearAndButtons(std::uint8_t gear, std::uint8_t buttonsA, std::uint8_t buttonsB);
    void setStick(std::uint16_t x, std::uint16_t y);
    // See AdapterModel::setStickPath. `path` runs under the adapter's lock and must not call back
    // into it.
    void setStickPath(StickPath path);

    // Queues any bytes as one input report to every reading handle; false if none is reading.
    bool deliver(const std::vector<std::uint8_t>& report);
    // From now on the adapter's answers to the reports it receives wait until releaseAnswers(),
    // which queues them in order, as from an adapter slow to answer. For a test that needs an
    // answer to come after what the program does next: a device's reader and writer report on
    // threads of their own, so an answer may otherwise overtake the report of the send it answers.
    void holdAnswers();
    void releaseAnswers();
    // Sends REPLY_POSITION with the stick position every `interval` to every reading handle. As
    // a real adapter's reports wait in the kernel until the reader reads, each handle's reader
    // finds the next position report when it falls due, so the stream costs no thread of its
    // own; a reader that comes back late finds every report that fell due meanwhile, up to the
    // 64 that the kernel keeps, each built when it is read.
    void startPositionStream(std::chrono::microseconds interval);
    void stopPositionStream();
    // Returns once the first reading handle's reader waits in a read that only a report, a wake
    // or a close ends, as it does with no stream; false if it did not within `timeout`.
    bool waitForReadWithoutLimit(std::chrono::milliseconds timeout);

    std::vector<ReceivedReport> received() const;
    void clearReceived();
    // Opens not yet closed, and devices (open or not) that exist at all.
    int openHandleCount() const;
    int liveHandleCount() const;
    HandleCounts handleCounts() const;

private:
    friend class AdapterOpen;
    friend class SimulatedDevice;
    friend class SimulatedHandle;
    friend class SimulatedHidAccess;

    // Called by the handles; `generation` tells which plug-in a handle was listed under.
    std::unique_ptr<HidDevice> listHandle();
    bool isCurrent(unsigned generation) const;
    bool openHandle(unsigned generation);
    void handleClosed();
    void handleDestroyed();
    // A reader starts on the channel that addReader gives; readerJoined says that it has ended.
    std::shared_ptr<ReaderChannel> addReader(unsigned generation);
    void readerJoined(const std::shared_ptr<ReaderChannel>& channel);
    bool receive(unsigned generation, const protocol::OutputReport& report);

    // These run with mutex_ held.
    void deliverLocked(const std::vector<std::uint8_t>& report);
    void closeReadersLocked();
    // Takes mutex_ itself.
    std::vector<std::uint8_t> positionReport();

    const DeviceInfo info_;
    // Guards everything below, the model included; taken before the fault hooks' own lock.
    mutable std::mutex mutex_;
    bool pluggedIn_ = true;
    unsigned generation_ = 0;
    AdapterModel model_;
    std::vector<std::shared_ptr<ReaderChannel>> readers_;
    std::vector<ReceivedReport> received_;
    bool answersHeld_ = false;
    std::vector<std::vector<std::uint8_t>> heldAnswers_;
    HandleCounts counts_;
    int liveHandles_ = 0;
    std::chrono::microseconds streamInterval_{0};  // 0: no stream
    std::chrono::steady_clock::time_point streamStart_;
};

// The HID access layer over simulated adapters, listed in the order they were made. Used on one
// thread, like the HidAccess it stands in for.
class SimulatedHidAccess : public HidAccess {
public:
    explicit SimulatedHidAccess(std::size_t adapterCount = 1);

    // Lists every plugged-in adapter, each under a fresh unopened handle, when the ids are the
    // adapter's own; otherwise nothing.
    std::vector<std::unique_ptr<HidDevice>> listDevices(DeviceIds ids) override;

    SimulatedAdapter& adapter(std::size_t index = 0);
    int enumerationCount() const;
    int openHandleCount() const;
    int liveHandleCount() const;

private:
    int sumOverAdapters(int (SimulatedAdapter::*count)() const) const;

    std::vector<std::shared_ptr<SimulatedAdapter>> adapters_;
    int enumerations_ = 0;
};
