/*
 * Plays the adapter's side of the protocol on plain member state. store() takes write reports into
 * stored_, replyTo() answers read requests from it, and positionReport() sends the stick's
 * position. The three meet in stored_: lines written by store() decide the gear that a stick path
 * produces at the next position report. Replies and position reports share one layout, built by
 * inputReport() with the current gear and button bytes at the end.
 */
#include "adapter_model.h"

using namespace protocol;

namespace {
std::uint8_t highByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}
std::uint8_t lowByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
// Two-byte values travel high byte first: bytes 2 and 188 give 2 * 256 + 188 = 700.
std::uint16_t valueAt(const OutputReport& report, std::size_t first) {
    return static_cast<std::uint16_t>(report[first] << 8 | report[first + 1]);
}
}  // namespace

// With the default lines, (250, 905) is column 0 above gear-up, so bit 0, value 1, gear 1; (760,
// 155) is column 2 below gear-down, so bit 5, value 32, gear 6. The comparisons are strict, so y =
// 700 is still neutral.
std::uint8_t gearAt(std::uint16_t x, std::uint16_t y, const LinePositions& lines) {
    const int column = x < lines.left ? 0 : x > lines.right ? 2 : 1;
    if (y > lines.gearUp) return static_cast<std::uint8_t>(1u << (2 * column));
    if (y < lines.gearDown) return static_cast<std::uint8_t>(1u << (2 * column + 1));
    return 0;
}

void AdapterModel::setGearAndButtons(std::uint8_t gear, std::uint8_t buttonsA,
                                     std::uint8_t buttonsB) {
    gear_ = gear;
    buttonsA_ = buttonsA;
    buttonsB_ = buttonsB;
}

void AdapterModel::setStick(std::uint16_t x, std::uint16_t y) {
    stickX_ = x;
    stickY_ = y;
}

InputBytes AdapterModel::positionReport(std::chrono::milliseconds sinceStart) {
    // Must come before the report is built, because inputReport() reads the gear and button
    // members this updates. With an empty path the values from the setters stay.
    if (stickPath_) followStickPath(sinceStart);
    return inputReport(REPLY_POSITION, highByte(stickY_), lowByte(stickY_), highByte(stickX_),
                       lowByte(stickX_));
}

// Overwrites what setStick and setGearAndButtons left, so those setters last only until the next
// position report while a path is set.
void AdapterModel::followStickPath(std::chrono::milliseconds sinceStart) {
    const StickSample sample = stickPath_(sinceStart);
    stickX_ = sample.x;
    stickY_ = sample.y;
    gear_ = gearAt(sample.x, sample.y, stored_.lines);
    buttonsA_ = sample.buttonsA;
    buttonsB_ = sample.buttonsB;
}

InputBytes AdapterModel::inputReport(std::uint8_t type, std::uint8_t b2, std::uint8_t b3,
                                     std::uint8_t b4, std::uint8_t b5) const {
    // The leading 0 is the report-id byte, which puts the type at index 1 and the gear at index 6.
    return {0, type, b2, b3, b4, b5, gear_, buttonsA_, buttonsB_};
}

InputBytes AdapterModel::replyTo(const OutputReport& report) const {
    if (report[1] != CMD_READ) return {};
    const auto twoValues = [this](std::uint8_t type, std::uint16_t first, std::uint16_t second) {
        return inputReport(type, highByte(first), lowByte(first), highByte(second),
                           lowByte(second));
    };
    const ReadSelector selector{report[2], report[3]};
    if (selector == SELECT_IDENTITY)
        return inputReport(REPLY_IDENTITY, 0, DEVICE_CODE, 0, FIRMWARE_VERSION);
    if (selector == READ_BACK_SELECTORS[0])
        return twoValues(REPLY_GEAR_LINES, stored_.lines.gearUp, stored_.lines.gearDown);
    if (selector == READ_BACK_SELECTORS[1])
        return twoValues(REPLY_SEQ_LINES, stored_.lines.seqDown, stored_.lines.seqUp);
    if (selector == READ_BACK_SELECTORS[2]) return twoValues(REPLY_X_LINE_1, 0, stored_.lines.left);
    if (selector == READ_BACK_SELECTORS[3])
        return twoValues(REPLY_X_LINE_2, 0, stored_.lines.right);
    if (selector == SELECT_MODEL) return inputReport(REPLY_MODEL, stored_.model, 0, 0, 0);
    return {};
}

// Nothing is checked against the lines' bounds: the values are kept as they arrive.
void AdapterModel::store(const OutputReport& report) {
    switch (report[1]) {
        case CMD_GEAR_LINES:
            stored_.lines.gearUp = valueAt(report, 2);
            stored_.lines.gearDown = valueAt(report, 4);
            break;
        case CMD_SEQ_LINES:
            stored_.lines.seqDown = valueAt(report, 2);
            stored_.lines.seqUp = valueAt(report, 4);
            break;
        // A vertical line comes in bytes 4 and 5; bytes 2 and 3 are ignored here, and the matching
        // reply sends them as zero.
        case CMD_X_LINE_1:
            stored_.lines.left = valueAt(report, 4);
            break;
        case CMD_X_LINE_2:
            stored_.lines.right = valueAt(report, 4);
            break;
        case CMD_WRITE_SETTING:
            if (report[2] == SETTING_AUTO_CALIBRATION) stored_.autoCalibration = report[3] != 0;
            if (report[2] == SETTING_SHIFTER_MODEL) stored_.model = report[3];
            break;
        default:
            break;
    }
}
