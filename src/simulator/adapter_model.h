#pragma once
// The simulated adapter's device model: what the adapter stores, how it answers each output
// report, and what its shifter does. It knows nothing of how the reports reach it: the in-process
// HID backend (simulated_adapter.h) puts it behind the HidAccess interface, and a front end on the
// kernel's HID stack can put the same model behind a real device node.
//
// What the model answers to CMD_READ, by selector (bytes 2 and 3):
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
// Which line goes in which bytes is written out here on its own, not taken from the program's
// table of line reports: the model stands in for the adapter in the tests, so a wrong table must
// not be mirrored by it.
//
// The stick stays where setStick puts it, and the gear and buttons where setGearAndButtons does,
// unless a stick path is set: then each position report takes the stick and the buttons from the
// path, and works out the gear byte from the stored lines, as a real adapter does.
//
// Not thread-safe: its owner makes one call at a time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "adapter/protocol.h"
#include "scripted_stick.h"
#include "shifter/line_positions.h"
#include "shifter/shifter_models.h"

// What the adapter keeps: the six lines, the model and the automatic-calibration setting.
struct StoredValues {
    LinePositions lines{
        .gearUp = 700, .gearDown = 300, .left = 300, .right = 370, .seqUp = 600, .seqDown = 400};
    std::uint8_t model = MODEL_G27;
    bool autoCalibration = false;

    friend bool operator==(const StoredValues&, const StoredValues&) = default;
};

// The gear byte for a stick at (x, y) against the lines: left of the left line, between
// the two, or right of the right line picks the column (gears 1-2, 3-4, 5-6); above the gear-up
// line the odd gear, below the gear-down line the even one, in between neutral. Gear n is bit
// n - 1 (1, 2, 4, ... 32); neutral is 0. A stick on a line is not past it.
std::uint8_t gearAt(std::uint16_t x, std::uint16_t y, const LinePositions& lines);

// Where the stick is and what is pressed, at a time since the position stream started.
using StickPath = std::function<StickSample(std::chrono::milliseconds sinceStart)>;

// An input report, report-id byte first.
using InputBytes = std::vector<std::uint8_t>;

class AdapterModel {
public:
    static constexpr std::uint8_t DEVICE_CODE = 7;
    static constexpr std::uint8_t FIRMWARE_VERSION = 3;

    const StoredValues& stored() const { return stored_; }
    void setStored(const StoredValues& values) { stored_ = values; }
    void setGearAndButtons(std::uint8_t gear, std::uint8_t buttonsA, std::uint8_t buttonsB);
    void setStick(std::uint16_t x, std::uint16_t y);
    // From the next position report on, the stick, the buttons and the gear follow `path`;
    // empty: they stay as they were last set.
    void setStickPath(StickPath path) { stickPath_ = std::move(path); }

    // Keeps what a write report carries; any other report changes nothing.
    void store(const protocol::OutputReport& report);
    // The reply to a report; empty when it brings none.
    InputBytes replyTo(const protocol::OutputReport& report) const;
    // REPLY_POSITION with the stick's position at this time since the stream started.
    InputBytes positionReport(std::chrono::milliseconds sinceStart);

private:
    InputBytes inputReport(std::uint8_t type, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                           std::uint8_t b5) const;
    void followStickPath(std::chrono::milliseconds sinceStart);

    StoredValues stored_;
    std::uint8_t gear_ = 0;
    std::uint8_t buttonsA_ = 0;
    std::uint8_t buttonsB_ = 0;
    std::uint16_t stickX_ = 550;
    std::uint16_t stickY_ = 650;
    StickPath stickPath_;
};
