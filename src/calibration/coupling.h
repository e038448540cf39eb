#pragma once
// Keeps neighbouring limit lines at least 10 plot units apart. Whenever a line moves, by a drag
// or by program, lineMoved pushes a neighbour on its chain that came too close, marks the pushed
// line in the pending lines for the next write-back of its report, and places the gear labels
// that follow the line. Pushes move lines through their positioning operation, so the pushed
// line's own notification runs lineMoved again at once, nested, and a push travels along the
// chain until every line settles. GUI thread only.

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

    // A line's position has changed.
    void lineMoved(Line moved);

private:
    LimitLines lines_;
    GearLabels& labels_;
    PendingLines& pending_;
};
