#include "coupling.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "plot/gear_labels.h"
#include "plot/limit_line.h"

namespace {

// Where the neighbour lies, seen from the moved line.
enum class Side { Below, Above };

// A line's neighbours on its chain; the lowest line has none below, the highest none above.
struct Neighbours {
    std::optional<Line> below;
    std::optional<Line> above;
};

Neighbours neighboursOf(Line line) {
    for (const std::span<const Line> chain :
         {std::span<const Line>(VERTICAL_CHAIN), std::span<const Line>(HORIZONTAL_CHAIN)}) {
        const auto at = std::ranges::find(chain, line);
        if (at == chain.end()) continue;
        Neighbours neighbours;
        if (at != chain.begin()) neighbours.below = *(at - 1);
        if (at + 1 != chain.end()) neighbours.above = *(at + 1);
        return neighbours;
    }
    return {};
}

// The gear labels that follow each line, placed again after its pushes.
constexpr PerLine<GearLabelSet> FOLLOWING_LABELS{{
    labelSet({TEXT1, TEXT3, TEXT5}),         // gear-up
    labelSet({TEXT2, TEXT4, TEXT6}),         // gear-down
    labelSet({TEXT1, TEXT3, TEXT2, TEXT4}),  // left
    labelSet({TEXT3, TEXT5, TEXT4, TEXT6}),  // right
    labelSet({}),                            // seq-up
    labelSet({}),                            // seq-down
}};

// Equality counts as too close. Positions are read afresh for the test and for the target: an
// earlier push of the same move may have moved either line.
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

// The neighbour below is tested first, then the one above. A neighbour is marked when the test
// held, after the push returns, also when it did not move (it stood exactly at the target, or its
// bound held it). So a push to exactly 10 apart marks both lines of the pair: the pushed line's
// move finds the pusher too close in turn.
void Coupling::lineMoved(Line moved) {
    const Neighbours neighbours = neighboursOf(moved);
    for (const auto& [neighbour, side] :
         {std::pair{neighbours.below, Side::Below}, std::pair{neighbours.above, Side::Above}})
        if (neighbour && pushIfTooClose(lines_[moved], lines_[*neighbour], side))
            pending_.mark(*neighbour);
    labels_.reposition(FOLLOWING_LABELS[moved]);
}
