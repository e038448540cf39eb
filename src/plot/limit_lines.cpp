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

// A line of the plot: how it looks and starts. Its bounds are the line's own, from
// LINE_DEFINITIONS. In the order the lines are made: where lines cross, the later one is drawn on
// top and wins a press at equal distance.
struct LineSetup {
    Line line;
    Orientation orientation;
    double start;
    QRgb colour;
    bool shown;
};

constexpr std::array<LineSetup, LINE_COUNT> LINE_SETUPS{{
    {Line::Left, Orientation::Vertical, 300, GEAR_BLUE, true},
    {Line::Right, Orientation::Vertical, 700, GEAR_BLUE, true},
    {Line::GearUp, Orientation::Horizontal, 700, GEAR_BLUE, true},
    {Line::GearDown, Orientation::Horizontal, 300, GEAR_BLUE, true},
    {Line::SeqUp, Orientation::Horizontal, 600, SEQ_BLUE, false},
    {Line::SeqDown, Orientation::Horizontal, 400, SEQ_BLUE, false},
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
        const LineDefinition& definition = definitionOf(setup.line);
        line->setBounds(definition.minimum, definition.maximum);
        lines[setup.line] = line;
    }
    for (Line sequential : {Line::SeqUp, Line::SeqDown})
        lines[sequential]->setSpan(lines[Line::Left]->position() / SPAN_SCALE,
                                   lines[Line::Right]->position() / SPAN_SCALE);
    return lines;
}

LinePositions positionsOf(const LimitLines& lines) {
    LinePositions positions;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        positions[definition.line] = storedPosition(lines[definition.line]->position());
    return positions;
}
