/*
 * Compares line positions with each line's own bounds and with the gap that neighbours must keep,
 * and words each breach as a sentence. refusedValues runs both kinds of check over a full set of
 * positions; gapProblems does the second alone, sending both chains through addChainProblems,
 * which appends to the caller's list.
 */
#include "line_checks.h"

#include <span>

Result<> checkBounds(const LineDefinition& line, long long value) {
    if (value >= line.minimum && value <= line.maximum) return {};
    // Reached only for a value out of bounds: 65535 gets the remark, while a value from 1 to 1023
    // that merely breaks this line's bounds does not.
    const bool offTheTravel = value < STICK_TRAVEL_MIN || value > STICK_TRAVEL_MAX;
    return Problem{
        QStringLiteral("line \"%1\": %2 is outside its bounds %3..%4%5")
            .arg(QLatin1String(line.name))
            .arg(value)
            .arg(line.minimum)
            .arg(line.maximum)
            .arg(offTheTravel ? QStringLiteral(" (an uncalibrated adapter's value)") : QString())};
}

namespace {
// The chain must run from the lowest line to the highest, since each entry is compared with the
// one before it. A chain of fewer than two lines yields nothing.
void addChainProblems(std::span<const Line> chain, const LinePositions& lines,
                      const std::function<bool(const LineDefinition&)>& involves,
                      QStringList& problems) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const LineDefinition& lower = definitionOf(chain[i - 1]);
        const LineDefinition& upper = definitionOf(chain[i]);
        // An empty `involves` tests false, so every pair is then checked.
        if (involves && !involves(lower) && !involves(upper)) continue;
        const int lowerValue = lines[lower.line];
        const int upperValue = lines[upper.line];
        // The difference is signed, so swapped lines fail here too. With a gap of 10, 300 and 305
        // are too close, and 300 and 290 are in the wrong order.
        if (upperValue - lowerValue >= COUPLING_GAP) continue;
        const QString shape = upperValue < lowerValue
                                  ? QStringLiteral("are in the wrong order")
                                  : QStringLiteral("are closer than %1").arg(COUPLING_GAP);
        problems << QStringLiteral(
                        "lines \"%1\" (%2) and \"%3\" (%4) %6: \"%3\" must be at least %5 "
                        "above \"%1\"")
                        .arg(QLatin1String(lower.name))
                        .arg(lowerValue)
                        .arg(QLatin1String(upper.name))
                        .arg(upperValue)
                        .arg(COUPLING_GAP)
                        .arg(shape);
    }
}
}  // namespace

QStringList gapProblems(const LinePositions& lines,
                        const std::function<bool(const LineDefinition&)>& involves) {
    QStringList problems;
    addChainProblems(VERTICAL_CHAIN, lines, involves, problems);
    addChainProblems(HORIZONTAL_CHAIN, lines, involves, problems);
    return problems;
}

QStringList refusedValues(const LinePositions& lines) {
    QStringList problems;
    for (const LineDefinition& line : LINE_DEFINITIONS)
        if (const Result<> bounds = checkBounds(line, lines[line.line]); !bounds)
            problems << bounds.problem().text;
    return problems + gapProblems(lines);
}
