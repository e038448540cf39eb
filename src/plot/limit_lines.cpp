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

struct LineSetup {
    LimitLine* LimitLines::*line;
    Orientation orientation;
    double start;
    QRgb colour;
    double minimum;
    double maximum;
    bool shown;
};

// The bounds step by 10 along each chain, so that a push upwards never runs into a bound; the
// lowest line of each chain stops at 1.
constexpr std::array<LineSetup, 6> LINE_SETUPS{{
    {&LimitLines::xLimit1, Orientation::Vertical, 300, GEAR_BLUE, 1, 1004, true},
    {&LimitLines::xLimit2, Orientation::Vertical, 700, GEAR_BLUE, 10, 1014, true},
    {&LimitLines::yLimitGearUp, Orientation::Horizontal, 700, GEAR_BLUE, 30, 1014, true},
    {&LimitLines::yLimitGearDown, Orientation::Horizontal, 300, GEAR_BLUE, 1, 984, true},
    {&LimitLines::yLimitSeqUp, Orientation::Horizontal, 600, SEQ_BLUE, 20, 1004, false},
    {&LimitLines::yLimitSeqDown, Orientation::Horizontal, 400, SEQ_BLUE, 10, 994, false},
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
        line->setBounds(setup.minimum, setup.maximum);
        lines.*setup.line = line;
    }
    for (LimitLine* line : {lines.yLimitSeqUp, lines.yLimitSeqDown})
        line->setSpan(lines.xLimit1->position() / SPAN_SCALE,
                      lines.xLimit2->position() / SPAN_SCALE);
    return lines;
}
