#pragma once
// Where the six limit lines stand on the plot, as one LinePositions, so that a test compares all
// six in one go with what a simulated adapter stores or with a table's values. A line that stands
// between two whole values shows as NOT_WHOLE, which no line's bounds allow, so that it never
// passes for the whole value below it.

#include <QTest>
#include <cmath>

#include "plot/limit_line.h"
#include "plot/limit_lines.h"
#include "shifter/line_positions.h"

inline constexpr std::uint16_t NOT_WHOLE = 65535;

inline LinePositions positionsShown(const LimitLines& lines) {
    LinePositions shown;
    for (const LineDefinition& definition : LINE_DEFINITIONS) {
        const double position = lines[definition.line]->position();
        shown[definition.line] =
            position == std::trunc(position) ? storedPosition(position) : NOT_WHOLE;
    }
    return shown;
}

// Found by QCOMPARE through argument-dependent lookup, so it lives beside LinePositions.
inline char* toString(const LinePositions& positions) {
    QString text;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        text += QStringLiteral("%1 %2 ")
                    .arg(QLatin1String(definition.name))
                    .arg(positions[definition.line]);
    return QTest::toString(text.trimmed());
}
