#include "protocol.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace protocol {

LineBytes encodeLinePosition(double position) {
    // The lines' bounds keep positions within 1..1014; the clamp only keeps a stray value from
    // turning into undefined behaviour when it is converted.
    constexpr double maximum = std::numeric_limits<std::uint16_t>::max();
    const double whole = std::isnan(position) ? 0.0 : std::trunc(position);
    const auto value = static_cast<std::uint16_t>(whole < 0.0 ? 0.0 : std::fmin(whole, maximum));
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

OutputReport makeReport(std::uint8_t command, std::uint8_t arg1, std::uint8_t arg2,
                        std::uint8_t arg3, std::uint8_t arg4) {
    return {0, command, arg1, arg2, arg3, arg4};
}

OutputReport readRequest(ReadSelector selector) {
    return makeReport(CMD_READ, selector.first, selector.second);
}

OutputReport writeSetting(Setting setting, std::uint8_t value) {
    return makeReport(CMD_WRITE_SETTING, setting, value);
}

OutputReport maintenanceModeReport() {
    return makeReport(CMD_MAINTENANCE_MODE);
}

namespace {
// Two line values in one report, in report order.
OutputReport twoLineReport(Command command, double first, double second) {
    const LineBytes a = encodeLinePosition(first);
    const LineBytes b = encodeLinePosition(second);
    return makeReport(command, a.high, a.low, b.high, b.low);
}

// One line value in bytes 4 and 5; bytes 2 and 3 stay 0.
OutputReport oneLineReport(Command command, double position) {
    const LineBytes bytes = encodeLinePosition(position);
    return makeReport(command, 0, 0, bytes.high, bytes.low);
}
}  // namespace

OutputReport gearLinesReport(double gearUp, double gearDown) {
    return twoLineReport(CMD_GEAR_LINES, gearUp, gearDown);
}

OutputReport seqLinesReport(double seqDown, double seqUp) {
    return twoLineReport(CMD_SEQ_LINES, seqDown, seqUp);
}

OutputReport xLine1Report(double left) {
    return oneLineReport(CMD_X_LINE_1, left);
}

OutputReport xLine2Report(double right) {
    return oneLineReport(CMD_X_LINE_2, right);
}

std::optional<InputReport> InputReport::fromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < INPUT_REPORT_SIZE) return std::nullopt;
    InputReport report;
    std::copy_n(bytes.begin(), INPUT_REPORT_SIZE, report.bytes_.begin());
    return report;
}

std::uint16_t InputReport::valueAt(std::size_t firstByte) const {
    return static_cast<std::uint16_t>(bytes_.at(firstByte) << 8 | bytes_.at(firstByte + 1));
}

}  // namespace protocol
