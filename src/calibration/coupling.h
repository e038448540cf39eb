#pragma once
// Keeps neighbouring limit lines at least 10 plot units apart. Whenever a line moves, by a drag
// or by program, its handler pushes a neighbour that came too close, marks the pushed line in
// the pending lines for the next write-back of its group, and places the gear labels that follow
// the line. Pushes move lines through their positioning operation, so the pushed line's own
// handler runs at once, nested, and a push travels along the chain until every line settles.

#include "pending_lines.h"
#include "plot/limit_lines.h"
#include "shifter/line_positions.h"

class GearLabels;

// The least distance the coupling keeps between neighbouring lines, in plot units.
inline constexpr double MIN_LINE_GAP = COUPLING_GAP;

class Coupling {
public:
    // Marks pushed lines in `pending`, which the write-back clears.
    Coupling(const LimitLines& lines, GearLabels& labels, PendingLines& pending);

    // Position-changed handlers, one per line; the notifying line is not needed.
    void xLimit1PosChanged(LimitLine*);
    void xLimit2PosChanged(LimitLine*);
    void yLimitGearUpPosChanged(LimitLine*);
    void yLimitSeqUpPosChanged(LimitLine*);
    void yLimitSeqDownPosChanged(LimitLine*);
    void yLimitGearDownPosChanged(LimitLine*);

private:
    void couple(LimitLine* LimitLines::*moved);

    LimitLines lines_;
    GearLabels& labels_;
    PendingLines& pending_;
};
