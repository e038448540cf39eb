#pragma once
// Where the six limit lines stand, in plot units: read from the lines on the plot or from what a
// simulated adapter stores, so that a test compares all six in one go.

#include "plot/limit_line.h"
#include "plot/limit_lines.h"
#include "simulator/simulated_adapter.h"

struct Positions {
    double left, right, gearUp, seqUp, seqDown, gearDown;
    static Positions of(const LimitLines& lines) {
        return {lines.xLimit1->position(),       lines.xLimit2->position(),
                lines.yLimitGearUp->position(),  lines.yLimitSeqUp->position(),
                lines.yLimitSeqDown->position(), lines.yLimitGearDown->position()};
    }
    static Positions of(const StoredValues& stored) {
        return {double(stored.xLine1), double(stored.xLine2),  double(stored.gearUp),
                double(stored.seqUp),  double(stored.seqDown), double(stored.gearDown)};
    }
    bool operator==(const Positions&) const = default;
};
