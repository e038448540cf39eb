#pragma once
// The six limit lines of the calibration plot, one per Line. The vertical pair divides the X
// travel into three columns; the horizontal chain, from the bottom, is gear-down,
// sequential-down, sequential-up, gear-up. GUI thread only.

#include "shifter/line_positions.h"

class LimitLine;
class PlotArea;

using LimitLines = PerLine<LimitLine*>;

// Creates the lines on the plot, the vertical pair first, with their pens, their bounds from
// LINE_DEFINITIONS and their start positions, the two sequential lines hidden and spanning the
// middle column as it stands at start. Nothing moves, so nothing is notified.
LimitLines createLimitLines(PlotArea* plot);

// Where the lines stand, as the adapter would store them (each position's integer part).
LinePositions positionsOf(const LimitLines& lines);
