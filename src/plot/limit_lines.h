#pragma once
// The six limit lines of the calibration plot, by the names the rest of the program uses. The
// vertical pair divides the X travel into three columns; the horizontal chain, from the bottom,
// is gear-down, sequential-down, sequential-up, gear-up.

#include "shifter/line_positions.h"

class LimitLine;
class PlotArea;

struct LimitLines {
    LimitLine* xLimit1 = nullptr;  // left vertical line
    LimitLine* xLimit2 = nullptr;  // right vertical line
    LimitLine* yLimitGearUp = nullptr;
    LimitLine* yLimitGearDown = nullptr;
    LimitLine* yLimitSeqUp = nullptr;
    LimitLine* yLimitSeqDown = nullptr;
};

// Creates the lines on the plot in the order above, with their pens, their bounds from
// LINE_DEFINITIONS and their start positions, the two sequential lines hidden and spanning the
// middle column as it stands at start. Nothing moves, so nothing is notified.
LimitLines createLimitLines(PlotArea* plot);

// The plot's line for one of the six positions.
LimitLine* lineOf(const LimitLines& lines, LineMember position);
// Where the lines stand, as the adapter would store them (each position's integer part).
LinePositions positionsOf(const LimitLines& lines);
