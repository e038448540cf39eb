/*
 * Works out where the lines between stick positions could go from the samples held in each
 * position. Samples are reduced to a median and trimmed extremes per axis, and each Split turns
 * the clusters on its two sides into either a Gap of allowed positions or a Refusal.
 * SuggestionBuilder then fits the gaps of each chain together, fills in the sequential lines when
 * no pushes count, and measures the margins. A refused line does not stop the others, so one
 * Suggestion can hold both lines and refusals. The steps build on each other through suggestion_,
 * so their order in build matters.
 */
#include "suggestion.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <variant>

#include "shifter/shifter_models.h"

namespace {

// A cluster's extremes leave out this share of its samples at each end: 1 in 20.
constexpr std::size_t TRIM_DIVISOR = 20;

enum class Axis { X, Y };

// A cluster's spread on one axis.
struct AxisSpread {
    double centre;  // the median
    int low;        // the extremes, the farthest samples left out
    int high;
};

struct Cluster {
    AxisSpread x;
    AxisSpread y;
    const AxisSpread& on(Axis axis) const { return axis == Axis::X ? x : y; }
};

using Clusters = std::array<std::optional<Cluster>, HELD_POSITIONS.size()>;

// Needs at least one sample, as the median and the extremes index into the sorted values. An even
// count takes the mean of the middle two, so 510 and 513 give 511.5. Of 40 samples two are left
// out at each end, making the extremes values[2] and values[37]; below 20 samples the division
// gives 0 and none are left out.
AxisSpread spreadOf(const std::vector<HeldSample>& samples, Axis axis) {
    std::vector<int> values;
    values.reserve(samples.size());
    for (const HeldSample& sample : samples)
        values.push_back(axis == Axis::X ? sample.x : sample.y);
    std::sort(values.begin(), values.end());
    const std::size_t count = values.size();
    const double median =
        count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2.0;
    const std::size_t left = count / TRIM_DIVISOR;
    return {median, values[left], values[count - 1 - left]};
}

// A position without samples stays empty here, which keeps spreadOf from seeing an empty list and
// lets the later steps tell a skipped position from a sampled one.
Clusters clustersOf(const PositionSamples& samples) {
    Clusters clusters;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!samples[i].empty())
            clusters[i] = Cluster{spreadOf(samples[i], Axis::X), spreadOf(samples[i], Axis::Y)};
    return clusters;
}

const std::optional<Cluster>& clusterOf(const Clusters& clusters, HeldPosition position) {
    return clusters[static_cast<std::size_t>(position)];
}

// Where in its gap a line sits.
enum class Placement { Midway, EngageUpwards, EngageDownwards };

// A line and the positions it keeps apart on its axis.
struct Split {
    Line line;
    Axis axis;
    // Below means the smaller coordinate: lower on y, further left on x.
    std::vector<HeldPosition> below;
    std::vector<HeldPosition> above;
    Placement placement;
};

using enum HeldPosition;

// In the order of Line.
const std::vector<Split>& hPatternSplits() {
    // Reverse counts with the lower row and the right column. Neutral bounds both gear lines but
    // neither column line, so its x samples do not affect Left and Right.
    static const std::vector<Split> splits{
        {Line::GearUp, Axis::Y, {Neutral}, {Gear1, Gear3, Gear5}, Placement::EngageUpwards},
        {Line::GearDown,
         Axis::Y,
         {Gear2, Gear4, Gear6, Reverse},
         {Neutral},
         Placement::EngageDownwards},
        {Line::Left, Axis::X, {Gear1, Gear2}, {Gear3, Gear4}, Placement::Midway},
        {Line::Right, Axis::X, {Gear3, Gear4}, {Gear5, Gear6, Reverse}, Placement::Midway},
    };
    return splits;
}

const std::vector<Split>& sequentialSplits() {
    static const std::vector<Split> splits{
        {Line::SeqUp, Axis::Y, {Neutral}, {SequentialUp}, Placement::EngageUpwards},
        {Line::SeqDown, Axis::Y, {SequentialDown}, {Neutral}, Placement::EngageDownwards},
    };
    return splits;
}

QString lineName(Line line) {
    return QLatin1String(definitionOf(line).name);
}
QString shown(HeldPosition position) {
    return QLatin1String(definitionOf(position).shown);
}
QString axisName(Axis axis) {
    return axis == Axis::X ? QStringLiteral("x") : QStringLiteral("y");
}

// The sort has to come first, since unique only drops equal neighbours. Duplicates are normal
// here: wrongPairs adds a position once for each pair it is part of.
std::vector<HeldPosition> inTableOrder(std::vector<HeldPosition> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

// A line's gap: the positions it may take, and where the rules would put it.
struct Gap {
    Line line;
    int lowest;
    int highest;
    // May lie outside lowest..highest, because it is worked out before the line's bounds are
    // applied; placeOnChain brings it back in.
    int target;
};

std::vector<HeldPosition> present(const std::vector<HeldPosition>& side, const Clusters& clusters) {
    std::vector<HeldPosition> found;
    for (HeldPosition position : side)
        if (clusterOf(clusters, position)) found.push_back(position);
    return found;
}

std::vector<HeldPosition> bothSides(const Split& split, const Clusters& clusters) {
    std::vector<HeldPosition> positions = present(split.below, clusters);
    for (HeldPosition position : present(split.above, clusters)) positions.push_back(position);
    return inTableOrder(positions);
}

// One sampled position is enough for a side: Gear3 alone serves as the upper side of GearUp. Only
// a side with none at all is refused, and the refusal then names the whole side.
std::optional<Refusal> missingSide(const Split& split, const Clusters& clusters) {
    for (const std::vector<HeldPosition>* side : {&split.below, &split.above}) {
        if (!present(*side, clusters).empty()) continue;
        QStringList names;
        for (HeldPosition position : *side) names << shown(position);
        return Refusal{RefusalKind::MissingPositions,
                       {split.line},
                       *side,
                       QStringLiteral("line \"%1\": no samples of %2")
                           .arg(lineName(split.line), names.join(QStringLiteral(" or ")))};
    }
    return std::nullopt;
}

// The pairs, one of each side, for which `wrong` holds, as one refusal of that kind.
template <typename Wrong, typename Describe>
std::optional<Refusal> wrongPairs(const Split& split, const Clusters& clusters, RefusalKind kind,
                                  const QString& what, Wrong wrong, Describe describe) {
    // All pairs are tested before anything is returned, so one refusal tells the user of every bad
    // pair of this line. The dereferences below rely on present having left out the empty
    // clusters.
    QStringList pairs;
    std::vector<HeldPosition> involved;
    for (HeldPosition below : present(split.below, clusters))
        for (HeldPosition above : present(split.above, clusters)) {
            const AxisSpread& lower = clusterOf(clusters, below)->on(split.axis);
            const AxisSpread& upper = clusterOf(clusters, above)->on(split.axis);
            if (!wrong(lower, upper)) continue;
            pairs << describe(below, lower, above, upper);
            involved.insert(involved.end(), {below, above});
        }
    if (pairs.isEmpty()) return std::nullopt;
    return Refusal{kind,
                   {split.line},
                   inTableOrder(involved),
                   QStringLiteral("line \"%1\": %2: %3")
                       .arg(lineName(split.line), what, pairs.join(QStringLiteral("; ")))};
}

// Compares medians, not extremes, so that clusters in the right order that merely touch are left
// for overlapping to report. Equal medians count as out of order.
std::optional<Refusal> outOfOrder(const Split& split, const Clusters& clusters) {
    const QString axis = axisName(split.axis);
    const QString notBeyond =
        split.axis == Axis::X ? QStringLiteral("is not left of") : QStringLiteral("is not below");
    return wrongPairs(
        split, clusters, RefusalKind::OutOfOrder, QStringLiteral("not in an H pattern's order"),
        [](const AxisSpread& lower, const AxisSpread& upper) {
            return lower.centre >= upper.centre;
        },
        [&](HeldPosition below, const AxisSpread& lower, HeldPosition above,
            const AxisSpread& upper) {
            // The axis name fills both places marked %2, which is why the numbers run on from %3
            // to %6.
            return QStringLiteral("%1 (centre %2 %3) %4 %5 (centre %2 %6)")
                .arg(shown(below), axis)
                .arg(lower.centre)
                .arg(notBeyond, shown(above))
                .arg(upper.centre);
        });
}

std::optional<Refusal> overlapping(const Split& split, const Clusters& clusters) {
    const QString axis = axisName(split.axis);
    const bool columns = split.axis == Axis::X;
    return wrongPairs(
        split, clusters, columns ? RefusalKind::ColumnsOverlap : RefusalKind::RowsOverlap,
        columns ? QStringLiteral("columns overlap") : QStringLiteral("rows overlap"),
        // No whole unit lies strictly between the two.
        [](const AxisSpread& lower, const AxisSpread& upper) { return upper.low - lower.high < 2; },
        [&](HeldPosition below, const AxisSpread& lower, HeldPosition above,
            const AxisSpread& upper) {
            return QStringLiteral("%1 (%2 up to %3) and %4 (%2 from %5)")
                .arg(shown(below), axis)
                .arg(lower.high)
                .arg(shown(above))
                .arg(upper.low);
        });
}

// The engage fraction is measured from neutral towards the gear or push, but the share counts from
// the lower edge. Going upwards neutral is the lower edge and the two agree; going downwards it is
// the upper edge, so the fraction is turned round. With 0.6, a gap from 500 up to 600 gives 560,
// and a gap from 500 down to 400 gives 400 + 0.4 * 100 = 440, both 60 units from neutral.
double shareFromBelow(Placement placement, double engageFraction) {
    switch (placement) {
        case Placement::Midway:
            return 0.5;
        case Placement::EngageUpwards:
            return engageFraction;
        case Placement::EngageDownwards:
            return 1.0 - engageFraction;
    }
    return 0.5;
}

std::variant<Gap, Refusal> gapOf(const Split& split, const Clusters& clusters,
                                 double engageFraction) {
    // The first refusal ends the work on this line. missingSide has to come first: the other two
    // checks find no pairs when a side is empty, and the edges below would keep their starting
    // values.
    for (const auto check : {missingSide, outOfOrder, overlapping})
        if (std::optional<Refusal> refusal = check(split, clusters)) return *refusal;
    // Starting from 0 changes nothing, as plot units do not go below it. The highest cluster below
    // and the lowest one above are what limit the line.
    int belowEdge = 0;
    for (HeldPosition position : present(split.below, clusters))
        belowEdge = std::max(belowEdge, clusterOf(clusters, position)->on(split.axis).high);
    int aboveEdge = std::numeric_limits<int>::max();
    for (HeldPosition position : present(split.above, clusters))
        aboveEdge = std::min(aboveEdge, clusterOf(clusters, position)->on(split.axis).low);
    const LineDefinition& line = definitionOf(split.line);
    const int lowest = std::max<int>(belowEdge + 1, line.minimum);
    const int highest = std::min<int>(aboveEdge - 1, line.maximum);
    // overlapping has already made sure of a free unit between the edges, so only the line's own
    // minimum and maximum can leave no room here.
    if (lowest > highest)
        return Refusal{RefusalKind::NoRoom,
                       {split.line},
                       bothSides(split, clusters),
                       QStringLiteral("line \"%1\": the gap %2..%3 lies outside its bounds %4..%5")
                           .arg(lineName(split.line))
                           .arg(belowEdge + 1)
                           .arg(aboveEdge - 1)
                           .arg(line.minimum)
                           .arg(line.maximum)};
    // The target comes from the clusters' edges alone, before the bounds, so that limits on the
    // line do not shift what the fraction means.
    const double share = shareFromBelow(split.placement, engageFraction);
    const int target = static_cast<int>(std::lround(belowEdge + share * (aboveEdge - belowEdge)));
    return Gap{split.line, lowest, highest, target};
}

struct PlacedLine {
    Line line;
    int position;
};

// Places the lines of `chain` that have a gap, each within it, neighbours at least the
// coupling's gap apart for each link of the chain between them (a line without a gap still
// takes its room). Each line goes as near its target as the others allow; where two would come
// too close, the upper one moves up. None when the gaps cannot hold them so.
std::optional<std::vector<PlacedLine>> placeOnChain(std::span<const Line> chain,
                                                    const std::vector<Gap>& gaps) {
    std::vector<const Gap*> links;
    std::vector<int> spacing;  // to the link before
    int previousIndex = 0;
    // Walking the chain on the outside puts the links in chain order, whatever the order of the
    // gaps. The spacing grows with the links skipped: lines at indexes 0 and 3 must be three
    // coupling gaps apart. The first link's spacing is stored to keep the indexes aligned but is
    // not read.
    for (std::size_t index = 0; index < chain.size(); ++index)
        for (const Gap& gap : gaps)
            if (gap.line == chain[index]) {
                links.push_back(&gap);
                spacing.push_back(COUPLING_GAP * (static_cast<int>(index) - previousIndex));
                previousIndex = static_cast<int>(index);
            }
    const std::size_t count = links.size();
    std::vector<int> lowest(count);   // each as low as the lines below allow
    std::vector<int> highest(count);  // each as high as the lines above allow
    // The upward pass pushes each lower limit up by what the lines below need; the downward pass
    // does the same from the top. A link whose limits have crossed afterwards means that no
    // placement exists.
    for (std::size_t i = 0; i < count; ++i)
        lowest[i] =
            i == 0 ? links[i]->lowest : std::max(links[i]->lowest, lowest[i - 1] + spacing[i]);
    for (std::size_t i = count; i-- > 0;)
        highest[i] = i + 1 == count ? links[i]->highest
                                    : std::min(links[i]->highest, highest[i + 1] - spacing[i + 1]);
    std::vector<PlacedLine> placed;
    for (std::size_t i = 0; i < count; ++i) {
        if (lowest[i] > highest[i]) return std::nullopt;
        int position = std::clamp(links[i]->target, lowest[i], highest[i]);
        // The move up cannot pass highest[i], because the line before was kept at or below
        // highest[i] - spacing[i]. With a spacing of 50, gaps 100..200 with target 180 and
        // 150..260 with target 190 give 180 for the first, and the second moves from 190 to 230.
        if (i > 0) position = std::max(position, placed.back().position + spacing[i]);
        placed.push_back({links[i]->line, position});
    }
    // Without any gaps this is an empty list rather than none, so placeChain adds no refusal for a
    // chain whose lines were all refused earlier.
    return placed;
}

bool contains(const std::vector<HeldPosition>& side, HeldPosition position) {
    return std::find(side.begin(), side.end(), position) != side.end();
}

// Good for one build, since the results are appended to suggestion_. It keeps a reference to the
// input, which must live as long as the builder.
class SuggestionBuilder {
public:
    explicit SuggestionBuilder(const SuggestionInput& input)
        : input_(input), clusters_(clustersOf(input.samples)) {
        const ShifterModel* model = findShifterModel(input.model);
        // One sampled push is enough to bring in both sequential splits; the push that was skipped
        // then shows up as a refusal for missing positions. For a model without sequential lines,
        // samples of pushes have no effect on the lines.
        pushes_ = model != nullptr && model->hasSequentialLines &&
                  (clusterOf(clusters_, SequentialUp) || clusterOf(clusters_, SequentialDown));
        // A copy of the shared table, so that the sequential splits can be added for this input
        // alone.
        splits_ = hPatternSplits();
        if (pushes_)
            splits_.insert(splits_.end(), sequentialSplits().begin(), sequentialSplits().end());
    }

    Suggestion build() {
        std::vector<Gap> gaps;
        for (const Split& split : splits_) {
            std::variant<Gap, Refusal> gap = gapOf(split, clusters_, input_.engageFraction);
            if (Refusal* refusal = std::get_if<Refusal>(&gap))
                suggestion_.refusals.push_back(std::move(*refusal));
            else
                gaps.push_back(std::get<Gap>(gap));
        }
        // The chains go first because the sequential lines may be derived from the placed gear
        // lines, and the margins come last because they need the final lines.
        placeChain(VERTICAL_CHAIN, gaps);
        placeChain(HORIZONTAL_CHAIN, gaps);
        if (!pushes_) placeSequentialBetweenGearLines();
        std::sort(suggestion_.suggested.begin(), suggestion_.suggested.end());
        addMargins();
        return suggestion_;
    }

private:
    // The position and the entry in suggested are set together, as isSuggested goes by the list
    // and not by the value in lines.
    void suggest(Line line, int position) {
        suggestion_.lines[line] = static_cast<std::uint16_t>(position);
        suggestion_.suggested.push_back(line);
    }

    // The line must have a split, as the search result is used unchecked. placeChain only asks for
    // lines that have a gap, and each gap came from one of splits_.
    const Split& splitOf(Line line) const {
        return *std::find_if(splits_.begin(), splits_.end(),
                             [line](const Split& split) { return split.line == line; });
    }

    // All or nothing for a chain: when its gaps cannot be kept apart, none of its lines is
    // suggested and one refusal names them all with their ranges.
    void placeChain(std::span<const Line> chain, const std::vector<Gap>& gaps) {
        if (const std::optional<std::vector<PlacedLine>> placed = placeOnChain(chain, gaps)) {
            for (const PlacedLine& line : *placed) suggest(line.line, line.position);
            return;
        }
        Refusal refusal{RefusalKind::NoRoom, {}, {}, {}};
        QStringList names;
        for (Line line : chain)
            for (const Gap& gap : gaps)
                if (gap.line == line) {
                    refusal.lines.push_back(line);
                    names << QStringLiteral("\"%1\" (%2..%3)")
                                 .arg(lineName(line))
                                 .arg(gap.lowest)
                                 .arg(gap.highest);
                    const std::vector<HeldPosition> sides = bothSides(splitOf(line), clusters_);
                    refusal.positions.insert(refusal.positions.end(), sides.begin(), sides.end());
                }
        // Lines of one chain can share a position, as both gear lines do with neutral, so the
        // collected sides may hold repeats.
        refusal.positions = inTableOrder(refusal.positions);
        refusal.reason = QStringLiteral("lines %1: their gaps cannot keep them %2 apart")
                             .arg(names.join(QStringLiteral(", ")))
                             .arg(COUPLING_GAP);
        suggestion_.refusals.push_back(std::move(refusal));
    }

    // Without pushes: the adapter's sequential lines if they still fit between the suggested
    // gear lines, else the span between them divided in three. Without both gear lines, the
    // sequential lines go with the refusal of the gear line missing.
    void placeSequentialBetweenGearLines() {
        if (!suggestion_.isSuggested(Line::GearUp) || !suggestion_.isSuggested(Line::GearDown)) {
            // A gear line that was not placed is named in a refusal, either its own or the
            // chain's. The sequential lines join it there instead of getting a refusal of their
            // own.
            for (Refusal& refusal : suggestion_.refusals)
                if (std::ranges::any_of(refusal.lines, [](Line line) {
                        return line == Line::GearUp || line == Line::GearDown;
                    }))
                    refusal.lines.insert(refusal.lines.end(), {Line::SeqUp, Line::SeqDown});
            return;
        }
        const std::optional<LinePositions>& current = input_.current;
        const int down = suggestion_.lines.gearDown;
        const int up = suggestion_.lines.gearUp;
        // The current pair is kept only as a whole, with a full coupling gap below, between and
        // above; exactly that distance is enough. If either line no longer fits, both are
        // replaced.
        const bool stillFit = current && down + COUPLING_GAP <= current->seqDown &&
                              current->seqDown + COUPLING_GAP <= current->seqUp &&
                              current->seqUp + COUPLING_GAP <= up;
        // With down at 400 and up at 701, a third is about 100.33, so SeqDown goes to 500 and
        // SeqUp to 601. Each is rounded from down separately, so rounding errors do not add up.
        const double third = (up - down) / 3.0;
        suggest(Line::SeqUp,
                stillFit ? current->seqUp : down + static_cast<int>(std::lround(2 * third)));
        suggest(Line::SeqDown,
                stillFit ? current->seqDown : down + static_cast<int>(std::lround(third)));
    }

    // A margin is the distance from a line to the near trimmed extreme of a cluster: with GearUp
    // at 560, a neutral reaching 500 has 60 and a Gear1 starting at 600 has 40. Placed lines stay
    // inside their gaps, so margins are at least 1. Sequential lines derived from the gear lines
    // have no split here and get none.
    void addMargins() {
        for (const HeldPositionDefinition& definition : HELD_POSITIONS) {
            const std::optional<Cluster>& cluster = clusterOf(clusters_, definition.position);
            if (!cluster) continue;
            for (const Split& split : splits_) {
                if (!suggestion_.isSuggested(split.line)) continue;
                const AxisSpread& spread = cluster->on(split.axis);
                const int line = suggestion_.lines[split.line];
                if (contains(split.below, definition.position))
                    suggestion_.margins.push_back(
                        {definition.position, split.line, line - spread.high});
                else if (contains(split.above, definition.position))
                    suggestion_.margins.push_back(
                        {definition.position, split.line, spread.low - line});
            }
        }
    }

    const SuggestionInput& input_;
    const Clusters clusters_;
    bool pushes_ = false;
    std::vector<Split> splits_;
    Suggestion suggestion_;
};

}  // namespace

bool Suggestion::isSuggested(Line line) const {
    return std::find(suggested.begin(), suggested.end(), line) != suggested.end();
}

// None when no margin was measured, which callers must tell apart from a small distance.
std::optional<int> Suggestion::smallestMargin() const {
    if (margins.empty()) return std::nullopt;
    return std::ranges::min_element(margins, {}, &Margin::distance)->distance;
}

Suggestion suggestLines(const SuggestionInput& input) {
    return SuggestionBuilder(input).build();
}
