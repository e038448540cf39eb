#pragma once
// Keeps neighbouring limit lines at least 10 plot units apart. Whenever a line moves, by a drag
// or by program, its handler pushes a neighbour that came too close, marks the pushed line in
// lines_changed for the next write-back of its group, and places the gear labels that follow
// the line. Pushes move lines through their positioning operation, so the pushed line's own
// handler runs at once, nested, and a push travels along the chain until every line settles.

#include <cstdint>

#include "limit_lines.h"

class GearLabels;

// Pending flags: lines that the coupling moved and the adapter may not have yet.
inline constexpr std::uint8_t PENDING_GEAR_DOWN = 1;
inline constexpr std::uint8_t PENDING_SEQ_DOWN = 2;
inline constexpr std::uint8_t PENDING_SEQ_UP = 4;
inline constexpr std::uint8_t PENDING_GEAR_UP = 8;
inline constexpr std::uint8_t PENDING_X_LINE_2 = 64;
inline constexpr std::uint8_t PENDING_X_LINE_1 = 128;

class Coupling {
public:
    Coupling(const LimitLines& lines, GearLabels& labels);

    // Set here, cleared only by the write-back.
    std::uint8_t lines_changed = 0;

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
};
