#pragma once
// Which report carries which limit lines: the one table that the window's write-back, the
// command line's writes and the decoding of the adapter's replies all read, with each report's
// bit in AdapterState::plotChanged. Each line travels in exactly one report, a write out and a
// reply back, both laid out by protocol::lineValueByte. Plain data and pure functions; any thread.

#include <array>
#include <cstdint>
#include <span>

#include "protocol.h"
#include "shifter/line_positions.h"

struct LineReport {
    protocol::Command write;
    protocol::ReplyType reply;
    // Its bit in AdapterState::plotChanged, set when the reply has been decoded and cleared when
    // its values are taken.
    std::uint8_t arrived;
    std::size_t lineCount;
    std::array<Line, 2> lines;  // in the report's order; the first lineCount of them

    constexpr std::span<const Line> carried() const { return {lines.data(), lineCount}; }
};

// clang-format off
// In the order the command line sends them. Columns: write, reply, arrival bit, how many lines,
// the lines.
inline constexpr std::array<LineReport, 4> LINE_REPORTS{{
    {protocol::CMD_GEAR_LINES, protocol::REPLY_GEAR_LINES, 1,     2, {Line::GearUp, Line::GearDown}},
    {protocol::CMD_SEQ_LINES,  protocol::REPLY_SEQ_LINES,  8,     2, {Line::SeqDown, Line::SeqUp}},
    {protocol::CMD_X_LINE_1,   protocol::REPLY_X_LINE_1,   2,     1, {Line::Left}},
    {protocol::CMD_X_LINE_2,   protocol::REPLY_X_LINE_2,   4,     1, {Line::Right}},
}};
// clang-format on

// The arrival bits of every line report: what a read-back of all lines waits for.
inline constexpr std::uint8_t ALL_LINE_REPLIES = [] {
    std::uint8_t all = 0;
    for (const LineReport& report : LINE_REPORTS) all |= report.arrived;
    return all;
}();

// The report that carries this line.
constexpr const LineReport& reportOf(Line line) {
    for (const LineReport& report : LINE_REPORTS)
        for (Line carried : report.carried())
            if (carried == line) return report;
    return LINE_REPORTS.front();  // not reached: every line has its report (checked below)
}

// The report whose reply has this type, or null when it carries no lines.
const LineReport* reportReplying(std::uint8_t replyType);

// The write of a report's lines at their values in `positions`.
protocol::OutputReport lineWrite(const LineReport& report, const LinePositions& positions);
// Takes the values of a reply to `report` into `positions`; the report's other lines stay.
void takeLineValues(const LineReport& report, const protocol::InputReport& reply,
                    LinePositions& positions);

namespace line_report_checks {

// Each line in exactly one report, once; each report one or two lines.
constexpr bool eachLineInOneReport() {
    std::array<int, LINE_COUNT> count{};
    for (const LineReport& report : LINE_REPORTS) {
        if (report.lineCount < 1 || report.lineCount > report.lines.size()) return false;
        for (Line line : report.carried()) ++count[indexOf(line)];
    }
    for (int times : count)
        if (times != 1) return false;
    return true;
}

static_assert(eachLineInOneReport(), "each line must travel in exactly one report");
static_assert(line_table_checks::eachHasOwnBit(LINE_REPORTS,
                                               [](const LineReport& row) { return row.arrived; }),
              "each line report needs an arrival bit of its own");

}  // namespace line_report_checks
