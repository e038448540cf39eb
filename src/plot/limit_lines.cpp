#include "limit_lines.h"

#include <QPen>
#include <array>

#include "limit_line.h"
#include "plot_area.h"

namespace {

using Orientation = LimitLine::Orientation;

constexpr QRgb GEAR_BLUE = qRgb(0, 50, 210);
constexpr QRgb SEQ_BLUE = qRgb(0, 150, 210);
constexpr int PEN_WIDTH = 5;

// A line of the plot: which of the six lines it is, and how it looks and starts. Its bounds are
// the line's own, from LINE_DEFINITIONS.
struct LineSetup {
    LimitLine* LimitLines::*line;
    LineMember position;
    Orientation orientation;
    double start;
    QRgb colour;
    bool shown;
};

using P = LinePositions;

constexpr std::array<LineSetup, 6> LINE_SETUPS{{
    {&LimitLines::xLimit1, &P::left, Orientation::Vertical, 300, GEAR_BLUE, true},
    {&LimitLines::xLimit2, &P::right, Orientation::Vertical, 700, GEAR_BLUE, true},
    {&LimitLines::yLimitGearUp, &P::gearUp, Orientation::Horizontal, 700, GEAR_BLUE, true},
    {&LimitLines::yLimitGearDown, &P::gearDown, Orientation::Horizontal, 300, GEAR_BLUE, true},
    {&LimitLines::yLimitSeqUp, &P::seqUp, Orientation::Horizontal, 600, SEQ_BLUE, false},
    {&LimitLines::yLimitSeqDown, &P::seqDown, Orientation::Horizontal, 400, SEQ_BLUE, false},
}};

// The sequential lines span the plot's width in these units; their span is the middle column
// at start and is never updated.
constexpr double SPAN_SCALE = 1024.0;

}  // namespace

LimitLines createLimitLines(PlotArea* plot) {
    LimitLines lines;
    for (const LineSetup& setup : LINE_SETUPS) {
        auto* line = new LimitLine(plot, setup.orientation, setup.start,
                                   QPen(QColor::fromRgb(setup.colour), PEN_WIDTH));
        line->setVisible(setup.shown);
        const LineDefinition& definition = *findLine(setup.position);
        line->setBounds(definition.minimum, definition.maximum);
        lines.*setup.line = line;
    }
    for (LimitLine* line : {lines.yLimitSeqUp, lines.yLimitSeqDown})
        line->setSpan(lines.xLimit1->position() / SPAN_SCALE,
                      lines.xLimit2->position() / SPAN_SCALE);
    return lines;
}

LimitLine* lineOf(const LimitLines& lines, LineMember position) {
    for (const LineSetup& setup : LINE_SETUPS)
        if (setup.position == position) return lines.*setup.line;
    return nullptr;
}

LinePositions positionsOf(const LimitLines& lines) {
    LinePositions positions;
    for (const LineSetup& setup : LINE_SETUPS)
        positions.*setup.position = storedPosition((lines.*setup.line)->position());
    return positions;
}
