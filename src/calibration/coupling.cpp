#include "coupling.h"

#include <algorithm>
#include <array>

#include "plot/gear_labels.h"
#include "plot/limit_line.h"

namespace {

// Where the neighbour lies, seen from the moved line.
enum class Side { Below, Above };

struct Push {
    LimitLine* LimitLines::*neighbour = nullptr;  // null: no second push
    Side side = Side::Below;
    std::uint8_t flag = 0;
};

struct CouplingRow {
    LimitLine* LimitLines::*moved;
    std::array<Push, 2> pushes;  // tested in this order
    GearLabelSet labels;         // placed again afterwards
};

using L = LimitLines;

constexpr std::array<CouplingRow, 6> COUPLING{{
    {&L::xLimit1,
     {{{&L::xLimit2, Side::Above, PENDING_X_LINE_2}}},
     labelSet({TEXT1, TEXT3, TEXT2, TEXT4})},
    {&L::xLimit2,
     {{{&L::xLimit1, Side::Below, PENDING_X_LINE_1}}},
     labelSet({TEXT3, TEXT5, TEXT4, TEXT6})},
    {&L::yLimitGearUp,
     {{{&L::yLimitSeqUp, Side::Below, PENDING_SEQ_UP}}},
     labelSet({TEXT1, TEXT3, TEXT5})},
    {&L::yLimitSeqUp,
     {{{&L::yLimitSeqDown, Side::Below, PENDING_SEQ_DOWN},
       {&L::yLimitGearUp, Side::Above, PENDING_GEAR_UP}}},
     labelSet({})},
    {&L::yLimitSeqDown,
     {{{&L::yLimitGearDown, Side::Below, PENDING_GEAR_DOWN},
       {&L::yLimitSeqUp, Side::Above, PENDING_SEQ_UP}}},
     labelSet({})},
    {&L::yLimitGearDown,
     {{{&L::yLimitSeqDown, Side::Above, PENDING_SEQ_DOWN}}},
     labelSet({TEXT2, TEXT4, TEXT6})},
}};

const CouplingRow& rowFor(LimitLine* LimitLines::*moved) {
    return *std::find_if(COUPLING.begin(), COUPLING.end(),
                         [moved](const CouplingRow& row) { return row.moved == moved; });
}

// Equality counts as too close. Positions are read afresh for the test and for the target: an
// earlier push of the same handler may have moved either line.
bool pushIfTooClose(const LimitLine* moved, LimitLine* neighbour, Side side) {
    if (side == Side::Above) {
        if (moved->position() + MIN_LINE_GAP < neighbour->position()) return false;
        neighbour->setPosition(moved->position() + MIN_LINE_GAP);
    } else {
        if (moved->position() - MIN_LINE_GAP > neighbour->position()) return false;
        neighbour->setPosition(moved->position() - MIN_LINE_GAP);
    }
    return true;
}

}  // namespace

Coupling::Coupling(const LimitLines& lines, GearLabels& labels, PendingLines& pending)
    : lines_(lines), labels_(labels), pending_(pending) {}

void Coupling::xLimit1PosChanged(LimitLine*) {
    couple(&L::xLimit1);
}
void Coupling::xLimit2PosChanged(LimitLine*) {
    couple(&L::xLimit2);
}
void Coupling::yLimitGearUpPosChanged(LimitLine*) {
    couple(&L::yLimitGearUp);
}
void Coupling::yLimitSeqUpPosChanged(LimitLine*) {
    couple(&L::yLimitSeqUp);
}
void Coupling::yLimitSeqDownPosChanged(LimitLine*) {
    couple(&L::yLimitSeqDown);
}
void Coupling::yLimitGearDownPosChanged(LimitLine*) {
    couple(&L::yLimitGearDown);
}

// A flag marks that the test held, set after the push returns, also when the neighbour did not
// move (it stood exactly at the target, or its bound held it). So a push to exactly 10 apart
// marks both lines of the pair: the pushed line's handler finds the pusher too close in turn.
void Coupling::couple(LimitLine* LimitLines::*moved) {
    const CouplingRow& row = rowFor(moved);
    for (const Push& push : row.pushes) {
        if (push.neighbour && pushIfTooClose(lines_.*moved, lines_.*push.neighbour, push.side))
            pending_.mark(push.flag);
    }
    labels_.reposition(row.labels);
}
