#pragma once
// Suggested limit lines from where the stick really goes: the samples taken while the user held
// the stick in neutral, in each gear and (for a shifter with a sequential mode) pushed up and
// pulled down, turned into the six lines, with the margin each gear keeps from each line that
// decides it, or a refusal that names the gears and what is wrong. Pure functions; any thread.
//
// The rules:
// - A cluster is a position's samples. Its centre is the median on each axis. Its extremes on
//   each axis are the lowest and highest values once the farthest twentieth of the samples
//   (rounded down) below and above has been dropped, so that a few stray reports do not decide a
//   line; a cluster of fewer than 20 samples keeps them all.
// - A line splits the positions on one side from those on the other: the left line 1st and 2nd
//   from 3rd and 4th, the right line 3rd and 4th from 5th, 6th and reverse (by X); the gear-up
//   line neutral from 1st, 3rd and 5th, the gear-down line 2nd, 4th, 6th and reverse from
//   neutral, the sequential-up line neutral from the push up, the sequential-down line the pull
//   down from neutral (by Y). Its gap runs from the nearer side's extreme to the farther side's.
// - Each vertical line sits midway across its gap. Each gear line and sequential line sits the
//   engage fraction of the way across its gap from neutral's extreme towards the gears' (or the
//   push's), rounded to the nearest unit.
// - Without pushes to go by (no sequential mode, or none recorded), the sequential lines keep the
//   adapter's values if they are known and still fit between the suggested gear lines with the
//   coupling's gap, else they divide the span between the gear lines in three; the gear lines
//   then stay at least three gaps apart, to leave room for them.
// - A line is refused when a side has no samples at all, when a position of one side has its
//   centre not beyond every centre of the other (an H pattern out of order), or when the sides'
//   extremes leave no unit strictly between them (columns or rows overlap). Lines not refused
//   are still suggested.
// - Every suggested line lies strictly within its gap and within its bounds, and neighbours of a
//   chain keep the coupling's gap, as loading a calibration checks; when a line must move to
//   keep the gap, the upper line moves up, as the coupling pushes it. When no placement within
//   the gaps can keep the bounds and the gaps, the lines of that chain are refused.
// - A margin is the distance from a position's extreme to a line that decides it, positive on
//   the side the position belongs to: for 3rd, its lowest X to the left line, the right line to
//   its highest X, its lowest Y to the gear-up line. Neutral is decided by the gear lines and,
//   with pushes, by the sequential lines; a push by its sequential line.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "held_positions.h"
#include "shifter/line_positions.h"

// The default share of the way from neutral to a gear at which the gear's line sits.
inline constexpr double DEFAULT_ENGAGE_FRACTION = 0.5;

struct SuggestionInput {
    PositionSamples samples;
    std::uint8_t model = 0;  // a code of SHIFTER_MODELS; only a model with sequential lines
                             // uses the pushes
    // The adapter's lines, which the sequential lines without pushes keep if they still fit;
    // none when the suggestion is worked out without an adapter.
    std::optional<LinePositions> current;
    double engageFraction = DEFAULT_ENGAGE_FRACTION;  // 0..1, checked by the caller
};

enum class RefusalKind {
    MissingPositions,  // a side of a line has no samples
    OutOfOrder,        // the clusters are not in an H pattern's order
    ColumnsOverlap,
    RowsOverlap,
    NoRoom,  // the gaps cannot hold the lines within their bounds and the coupling's gap
};

struct Refusal {
    RefusalKind kind;
    std::vector<Line> lines;              // the lines left without a suggestion
    std::vector<HeldPosition> positions;  // the positions involved, in HELD_POSITIONS order
    QString reason;                       // one sentence naming them and the overlap
};

struct Margin {
    HeldPosition position;
    Line line;
    int distance;  // in plot units; positive on the position's side of the line
};

struct Suggestion {
    LinePositions lines;            // meaningful for the lines not refused
    std::vector<Line> suggested;    // the lines with a suggestion, in the order of Line
    std::vector<Margin> margins;    // by position, then by line, as the tables list them
    std::vector<Refusal> refusals;  // empty when every line is suggested

    bool isSuggested(Line line) const;
    // The smallest margin of all, the figure that matters; none without margins.
    std::optional<int> smallestMargin() const;
};

Suggestion suggestLines(const SuggestionInput& input);
