#pragma once
// Which report carries which limit lines: the one table that the window's write-back, the
// command line's writes and the decoding of the adapter's replies all read. Each line travels
// in exactly one report, a write out and a reply back, both laid out by
// protocol::lineValueByte. Plain data and pure functions; any thread.

#include <array>
#include <cstdint>

#include "protocol.h"
#include "shifter/line_positions.h"

// Bits of AdapterState::plotChanged: which line reports arrived and are not yet taken.
enum PlotChangedFlag : std::uint8_t {
    PLOT_GEAR_LINES = 1,
    PLOT_X_LINE_1 = 2,
    PLOT_X_LINE_2 = 4,
    PLOT_SEQ_LINES = 8,
};
inline constexpr std::uint8_t ALL_PLOT_LINES =
    PLOT_GEAR_LINES | PLOT_X_LINE_1 | PLOT_X_LINE_2 | PLOT_SEQ_LINES;

struct LineReport {
    protocol::Command write;
    protocol::ReplyType reply;
    PlotChangedFlag arrived;          // set when the reply has been decoded
    std::array<LineMember, 2> lines;  // in the report's order; the second is null for one line

    constexpr std::size_t lineCount() const { return lines[1] == nullptr ? 1 : 2; }
};

// In the order the command line sends them.
inline constexpr std::array<LineReport, 4> LINE_REPORTS{{
    {protocol::CMD_GEAR_LINES,
     protocol::REPLY_GEAR_LINES,
     PLOT_GEAR_LINES,
     {&LinePositions::gearUp, &LinePositions::gearDown}},
    {protocol::CMD_SEQ_LINES,
     protocol::REPLY_SEQ_LINES,
     PLOT_SEQ_LINES,
     {&LinePositions::seqDown, &LinePositions::seqUp}},
    {protocol::CMD_X_LINE_1, protocol::REPLY_X_LINE_1, PLOT_X_LINE_1, {&LinePositions::left}},
    {protocol::CMD_X_LINE_2, protocol::REPLY_X_LINE_2, PLOT_X_LINE_2, {&LinePositions::right}},
}};

// The report that carries this line.
const LineReport& reportCarrying(LineMember line);
// The report whose reply has this type, or null when it carries no lines.
const LineReport* reportReplying(std::uint8_t replyType);

// The write of a report's lines at their values in `positions`.
protocol::OutputReport lineWrite(const LineReport& report, const LinePositions& positions);
// Takes the values of a reply to `report` into `positions`; the report's other lines stay.
void takeLineValues(const LineReport& report, const protocol::InputReport& reply,
                    LinePositions& positions);
