#pragma once
// An in-process shifter adapter behind the HidAccess interface, for driving the adapter link
// without hardware.
//
// Its handles share the reader lifecycle of the real backend: every open handle with a
// registered callback has a reader thread of its own, and every input report (replies, position
// reports, raw reports a test delivers) reaches the callback on that thread, report-id byte first.
// Replies therefore cross threads exactly as they do in the program.
//
// What the simulated adapter answers to CMD_READ, by selector (bytes 2 and 3):
//   (1, 0)    REPLY_IDENTITY    byte 3 DEVICE_CODE, byte 5 FIRMWARE_VERSION
//   (64, 0)   REPLY_GEAR_LINES  bytes 2-3 gear-up line, bytes 4-5 gear-down line
//   (128, 0)  REPLY_SEQ_LINES   bytes 2-3 sequential-down line, bytes 4-5 sequential-up line
//                               (the order in which CMD_SEQ_LINES writes them)
//   (0, 1)    REPLY_X_LINE_1    bytes 4-5 left vertical line, bytes 2-3 zero
//   (0, 2)    REPLY_X_LINE_2    bytes 4-5 right vertical line, bytes 2-3 zero
//   (0, 4)    REPLY_MODEL       byte 2 the shifter model
// Any other selector brings no reply. CMD_GEAR_LINES, CMD_SEQ_LINES, CMD_X_LINE_1, CMD_X_LINE_2
// and CMD_WRITE_SETTING (auto-calibration, shifter model) store what they carry and bring no
// reply; neither does CMD_MAINTENANCE_MODE. Every report the adapter sends carries its current
// gear and button bytes in bytes 6 to 8.
//
// Adapter n of a SimulatedHidAccess is listed under the path "sim:n" with the serial number
// "SIM000n"; an open that is made to fail gives the reason "Permission denied", as an adapter
// whose device node the user may not open does.
//
// The stick stays where setStick puts it, and the gear and buttons where setGearAndButtons does,
// unless a stick path is set: then the position stream takes the stick and the buttons from the
// path, and works out the gear byte from the stored lines, as a real adapter does.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "adapter/hid_access.h"
#include "adapter/line_positions.h"
#include "adapter/protocol.h"
#include "scripted_stick.h"

struct StoredValues {
    std::uint16_t gearUp = 700;
    std::uint16_t gearDown = 300;
    std::uint16_t xLine1 = 300;
    std::uint16_t xLine2 = 370;
    std::uint16_t seqDown = 400;
    std::uint16_t seqUp = 600;
    std::uint8_t model = protocol::MODEL_G27;
    bool autoCalibration = false;

    friend bool operator==(const StoredValues&, const StoredValues&) = default;
};

// The gear byte for a stick at (x, y) against the stored lines: left of the left line, between
// the two, or right of the right line picks the column (gears 1-2, 3-4, 5-6); above the gear-up
// line the odd gear, below the gear-down line the even one, in between neutral. Gear n is bit
// n - 1 (1, 2, 4, ... 32); neutral is 0. A stick on a line is not past it.
std::uint8_t gearAt(std::uint16_t x, std::uint16_t y, const StoredValues& lines);

// Where the stick is and what is pressed, at a time since the position stream started.
using StickPath = std::function<StickSample(std::chrono::milliseconds sinceStart)>;

// What an adapter's handles have done over its whole life, for finding what a test leaves behind:
// handles opened against handles closed, and reader threads started against reader threads
// joined.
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

struct ReaderChannel;
class SimulatedDevice;
class SimulatedHandle;

// One adapter. Plugged in when created. Every method is safe to call from any thread.
class SimulatedAdapter : public std::enable_shared_from_this<SimulatedAdapter> {
public:
    static constexpr std::uint8_t DEVICE_CODE = 7;
    static constexpr std::uint8_t FIRMWARE_VERSION = 3;
    static constexpr const char* PRODUCT = "Shifter adapter (simulated)";
    // Why an open fails while opens are made to fail, unless a test says otherwise.
    static constexpr const char* OPEN_FAILURE = "Permission denied";

    explicit SimulatedAdapter(DeviceInfo info = {"sim:0", "SIM0000", PRODUCT});
    SimulatedAdapter(const SimulatedAdapter&) = delete;
    SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

    // Unplugging ends the readers of all handles, as a read error does in hidapi; those handles
    // stay "not plugged in" for good and their sends fail. Plugging in again makes the adapter
    // listed once more, under new handles.
    void plugIn();
    void unplug();
    bool isPluggedIn() const;

    void setOpenFails(bool fails, std::string reason = OPEN_FAILURE);
    void setCallbackRegistrationFails(bool fails);
    // Writes of lines and settings are taken (and recorded) but not stored, as by an adapter
    // whose memory no longer keeps them.
    void setWritesIgnored(bool ignored);
    // Sends of reports for which `fails` says true fail and are not recorded; empty: none fail.
    // `fails` runs under the adapter's lock and must not call back into it.
    void setSendFails(std::function<bool(const protocol::OutputReport&)> fails);

    // Every send takes this long before it reaches the adapter, as by an adapter that does not
    // take a report at once; 0: none.
    void setSendDelay(std::chrono::milliseconds delay);
    // From now on every send stays in the adapter's hands until releaseSends(), as a write held
    // in the kernel does. An unplug ends a held send as a failure.
    void holdSends();
    void releaseSends();
    // Sends that are being delayed or held now.
    int sendsWaiting() const;
    // Every read of an open handle fails from now on, as if the device had gone, though it stays
    // listed and opens again.
    void setReadsFail(bool fail);

    StoredValues stored() const;
    void setStored(const StoredValues& values);
    void setGearAndButtons(std::uint8_t gear, std::uint8_t buttonsA, std::uint8_t buttonsB);
    void setStick(std::uint16_t x, std::uint16_t y);
    // From the position stream's next report on, the stick, the buttons and the gear follow
    // `path`; empty: they stay as they were last set. `path` runs under the adapter's lock and
    // must not call back into it.
    void setStickPath(StickPath path);

    // Queues any bytes as one input report to every reading handle; false if none is reading.
    bool deliver(const std::vector<std::uint8_t>& report);
    // Sends REPLY_POSITION with the stick position every `interval` to every reading handle. As
    // a real adapter's reports wait in the kernel until the reader reads, each handle's reader
    // finds the next position report when it falls due, so the stream costs no thread of its
    // own.
    void startPositionStream(std::chrono::microseconds interval);
    void stopPositionStream();

    // For a test of an unplug that comes while a handle is being closed. From now on every read
    // of a reading handle holds until the adapter is unplugged, and once the handle's close has
    // asked its reader to stop, a thread of the handle's own unplugs the adapter: the close then
    // waits for a reader that ends on the read error. Returns once a reader holds, false if none
    // did within `timeout`. A holding reader keeps the handle to itself, so no send may come
    // before the close. The unplug ends the hold.
    bool unplugDuringNextClose(std::chrono::milliseconds timeout);
    // Held reads that ended on the unplug while their handle's close was waiting for them.
    int unplugsDuringClose() const;

    std::vector<ReceivedReport> received() const;
    void clearReceived();
    // Handles that are open (opened and not yet closed), and handles that exist at all.
    int openHandleCount() const;
    int liveHandleCount() const;
    HandleCounts handleCounts() const;

private:
    friend class SimulatedDevice;
    friend class SimulatedHandle;
    friend class SimulatedHidAccess;

    // Called by the handles; `generation` tells which plug-in a handle was listed under.
    std::unique_ptr<HidDevice> listHandle();
    bool isCurrent(unsigned generation) const;
    bool openHandle(unsigned generation);
    std::string openFailure() const;
    void handleClosed();
    void handleDestroyed();
    // A reader starts on the channel that addReader gives; readerJoined says that it has ended.
    std::shared_ptr<ReaderChannel> addReader(unsigned generation);
    void readerJoined(const std::shared_ptr<ReaderChannel>& channel);
    bool holdsReads() const;
    void readHeld();
    void unpluggedDuringClose();
    bool receive(unsigned generation, std::span<const std::uint8_t> bytes);
    bool readsFail() const;
    // Waits out the send delay and a hold; false when the adapter was unplugged meanwhile.
    bool waitForSendToReturn();

    // These run with mutex_ held.
    std::vector<std::uint8_t> inputReport(std::uint8_t type, std::uint8_t b2, std::uint8_t b3,
                                          std::uint8_t b4, std::uint8_t b5) const;
    std::vector<std::uint8_t> replyTo(const protocol::OutputReport& report) const;
    void store(const protocol::OutputReport& report);
    void deliverLocked(const std::vector<std::uint8_t>& report);
    void closeReadersLocked();
    void followStickPath(std::chrono::milliseconds sinceStart);
    // Takes mutex_ itself.
    std::vector<std::uint8_t> positionReport();

    const DeviceInfo info_;
    mutable std::mutex mutex_;
    bool pluggedIn_ = true;
    unsigned generation_ = 0;
    bool openFails_ = false;
    std::string openFailure_ = OPEN_FAILURE;
    bool registrationFails_ = false;
    bool writesIgnored_ = false;
    std::function<bool(const protocol::OutputReport&)> sendFails_;
    StoredValues stored_;
    std::uint8_t gear_ = 0;
    std::uint8_t buttonsA_ = 0;
    std::uint8_t buttonsB_ = 0;
    std::uint16_t stickX_ = 550;
    std::uint16_t stickY_ = 650;
    StickPath stickPath_;
    std::vector<std::shared_ptr<ReaderChannel>> readers_;
    std::vector<ReceivedReport> received_;
    HandleCounts counts_;
    int liveHandles_ = 0;
    bool holdReads_ = false;
    int heldReads_ = 0;
    std::condition_variable readHeldWake_;
    int unplugsDuringClose_ = 0;
    std::chrono::milliseconds sendDelay_{0};
    bool sendsHeld_ = false;
    int sendsWaiting_ = 0;
    std::condition_variable sendReturn_;
    bool readsFail_ = false;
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
