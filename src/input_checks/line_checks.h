#pragma once
// Checks of line values against the lines' bounds and the coupling's gap, with the reason and the
// offending line names for the user. Pure functions; any thread.

#include <QString>
#include <QStringList>
#include <functional>

#include "result.h"
#include "shifter/line_positions.h"

// The stick's travel: a line of a calibrated adapter lies within it. An adapter that was never
// calibrated reports values outside it (65535).
inline constexpr int STICK_TRAVEL_MIN = 1;
inline constexpr int STICK_TRAVEL_MAX = 1023;

// Whether `value` can be the position of `line`: the problem says why not. A value off the
// stick's travel is said to be an uncalibrated adapter's.
Result<> checkBounds(const LineDefinition& line, long long value);

// Every pair of neighbours in either chain that stands closer than the coupling's gap, as one
// sentence each. With `involves`, only pairs with at least one line for which it says true.
QStringList gapProblems(const LinePositions& lines,
                        const std::function<bool(const LineDefinition&)>& involves = {});

// One sentence for each line whose value `load` would refuse, and for each pair of neighbours
// too close together.
QStringList refusedValues(const LinePositions& lines);
