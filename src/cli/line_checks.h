#pragma once
// Checks of line values against the lines' bounds and the coupling's gap, with the reason and the
// offending line names for the user. Pure functions; any thread.

#include <QString>
#include <QStringList>
#include <functional>

#include "shifter/line_positions.h"

// Why `value` cannot be the position of `line`, or an empty string when it can.
QString boundsProblem(const LineDefinition& line, long long value);

// Every pair of neighbours in either chain that stands closer than the coupling's gap, as one
// sentence each. With `involves`, only pairs with at least one line for which it says true.
QStringList gapProblems(const LinePositions& lines,
                        const std::function<bool(const LineDefinition&)>& involves = {});
