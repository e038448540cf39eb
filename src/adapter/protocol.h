#pragma once
// The adapter's report layouts. Every report carries the report-id place in byte 0 (always 0,
// the adapter uses no report ids), so byte positions here match the HID access layer's buffers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace protocol {

constexpr std::uint16_t VID = 0x16C0;  // 5824
constexpr std::uint16_t PID = 0x0482;  // 1154

constexpr std::size_t OUTPUT_REPORT_SIZE = 6;
constexpr std::size_t INPUT_REPORT_SIZE = 9;

using OutputReport = std::array<std::uint8_t, OUTPUT_REPORT_SIZE>;

enum Command : std::uint8_t {
    CMD_READ = 1,
    CMD_WRITE_SETTING = 2,
    CMD_GEAR_LINES = 10,
    CMD_X_LINE_1 = 12,
    CMD_X_LINE_2 = 13,
    CMD_MAINTENANCE_MODE = 16,
    CMD_SEQ_LINES = 17,
};

enum Setting : std::uint8_t {
    SETTING_AUTO_CALIBRATION = 8,
    SETTING_SHIFTER_MODEL = 16,
};

enum ReplyType : std::uint8_t {
    REPLY_IDENTITY = 1,
    REPLY_GEAR_LINES = 10,
    REPLY_SEQ_LINES = 11,
    REPLY_X_LINE_1 = 12,
    REPLY_X_LINE_2 = 13,
    REPLY_POSITION = 15,
    REPLY_MODEL = 16,
};

// Bytes 2 and 3 of a CMD_READ report.
struct ReadSelector {
    std::uint8_t first;
    std::uint8_t second;
    friend bool operator==(const ReadSelector&, const ReadSelector&) = default;
};

constexpr ReadSelector SELECT_IDENTITY{1, 0};
// The five reads of the read-back sequence, in the order they are sent.
constexpr std::array<ReadSelector, 5> READ_BACK_SELECTORS{ReadSelector{64, 0}, ReadSelector{128, 0},
                                                          ReadSelector{0, 1}, ReadSelector{0, 2},
                                                          ReadSelector{0, 4}};
constexpr ReadSelector SELECT_MODEL{0, 4};

// What an identity reply tells: byte 3 the adapter's device code, byte 5 its firmware version.
struct AdapterIdentity {
    std::uint8_t deviceCode = 0;
    std::uint8_t firmwareVersion = 0;
    friend bool operator==(const AdapterIdentity&, const AdapterIdentity&) = default;
};

OutputReport makeReport(std::uint8_t command, std::uint8_t arg1 = 0, std::uint8_t arg2 = 0,
                        std::uint8_t arg3 = 0, std::uint8_t arg4 = 0);
OutputReport readRequest(ReadSelector selector);
OutputReport writeSetting(Setting setting, std::uint8_t value);
OutputReport maintenanceModeReport();

// Where a line report, a write or its reply, carries its values, high byte first: two lines in
// bytes 2-3 and 4-5, in the report's order; a single line in bytes 4-5, bytes 2-3 zero. Which
// report carries which lines is the table in line_reports.h.
constexpr std::size_t lineValueByte(std::size_t index, std::size_t lineCount) {
    return lineCount == 1 ? 4 : 2 + 2 * index;
}
// A line write: `command` with one or two line values.
OutputReport lineWriteReport(Command command, std::span<const std::uint16_t> values);

// A received report, report-id byte first. Only reports of at least INPUT_REPORT_SIZE bytes
// are accepted; bytes past byte 8 are dropped.
class InputReport {
public:
    static std::optional<InputReport> fromBytes(std::span<const std::uint8_t> bytes);

    std::uint8_t replyType() const { return bytes_[1]; }
    std::uint8_t byteAt(std::size_t index) const { return bytes_.at(index); }
    // The two-byte value that starts at `firstByte` (2 or 4), high byte first.
    std::uint16_t valueAt(std::size_t firstByte) const;
    std::uint8_t gearByte() const { return bytes_[6]; }
    std::uint8_t buttonByteA() const { return bytes_[7]; }
    std::uint8_t buttonByteB() const { return bytes_[8]; }

private:
    std::array<std::uint8_t, INPUT_REPORT_SIZE> bytes_{};
};

}  // namespace protocol
