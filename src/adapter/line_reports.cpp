/*
 * Moves line values between positions and reports, in the row's order both ways, so a reply
 * decodes as its write was laid out.
 */
#include "line_reports.h"

const LineReport* reportReplying(std::uint8_t replyType) {
    for (const LineReport& report : LINE_REPORTS)
        if (report.reply == replyType) return &report;
    return nullptr;
}

protocol::OutputReport lineWrite(const LineReport& report, const LinePositions& positions) {
    std::array<std::uint16_t, 2> values{};
    for (std::size_t index = 0; index < report.lineCount; ++index)
        values[index] = positions[report.lines[index]];
    // The span's length selects the byte layout: passing both elements for a one-line report would
    // move its value from bytes 4-5 to 2-3.
    return protocol::lineWriteReport(report.write, std::span(values).first(report.lineCount));
}

void takeLineValues(const LineReport& report, const protocol::InputReport& reply,
                    LinePositions& positions) {
    for (std::size_t index = 0; index < report.lineCount; ++index)
        positions[report.lines[index]] =
            reply.valueAt(protocol::lineValueByte(index, report.lineCount));
}
