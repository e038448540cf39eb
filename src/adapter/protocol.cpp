/*
 * Builds output reports and unpacks received ones. Every builder goes through makeReport, which
 * keeps byte 0 at zero and zeroes unused arguments; InputReport copies its bytes, so it does not
 * depend on the caller's buffer.
 */
#include "protocol.h"

#include <algorithm>

namespace protocol {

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

OutputReport lineWriteReport(Command command, std::span<const std::uint16_t> values) {
    OutputReport report = makeReport(command);
    for (std::size_t index = 0; index < values.size(); ++index) {
        // At most two values fit: a third would start at byte 6, past the report's end. For two,
        // 0x0123 at index 1 puts 0x01 in byte 4 and 0x23 in byte 5.
        const std::size_t first = lineValueByte(index, values.size());
        report[first] = static_cast<std::uint8_t>(values[index] >> 8);
        report[first + 1] = static_cast<std::uint8_t>(values[index] & 0xFF);
    }
    return report;
}

std::optional<InputReport> InputReport::fromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < INPUT_REPORT_SIZE) return std::nullopt;
    InputReport report;
    std::copy_n(bytes.begin(), INPUT_REPORT_SIZE, report.bytes_.begin());
    return report;
}

std::uint16_t InputReport::valueAt(std::size_t firstByte) const {
    // The shift happens in int, so the high byte survives; at() throws when firstByte exceeds 7.
    return static_cast<std::uint16_t>(bytes_.at(firstByte) << 8 | bytes_.at(firstByte + 1));
}

}  // namespace protocol
