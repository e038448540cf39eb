#pragma once
// The six limit lines: their one name in code (Line), their positions as one value
// (LinePositions, in plot units: what the adapter stores, the plot shows and a saved calibration
// holds), and the one table of what belongs to each line (its position's member, the name a user
// types, its bounds, its pending flag), with the coupling's chains and gap. The command line
// checks values against this table, the plot's lines take their bounds from it, and everything
// that does the same for each line takes a Line. Plain data; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// In the order of the table below, which is the order of the adapter's stored values.
enum class Line : std::uint8_t { GearUp, GearDown, Left, Right, SeqUp, SeqDown };

inline constexpr std::size_t LINE_COUNT = 6;

constexpr std::size_t indexOf(Line line) {
    return static_cast<std::size_t>(line);
}

struct LinePositions {
    std::uint16_t gearUp = 0;
    std::uint16_t gearDown = 0;
    std::uint16_t left = 0;   // left vertical line
    std::uint16_t right = 0;  // right vertical line
    std::uint16_t seqUp = 0;
    std::uint16_t seqDown = 0;

    constexpr std::uint16_t& operator[](Line line);
    constexpr std::uint16_t operator[](Line line) const;

    friend bool operator==(const LinePositions&, const LinePositions&) = default;
};

// A line's position as the adapter stores it: the integer part of the plot's value. The lines'
// bounds keep a plot value within 1..1014; the clamp only keeps a stray value (NaN, or one out of
// range) from turning into undefined behaviour when it is converted.
std::uint16_t storedPosition(double plotValue);

// One line: the name a user types and a calibration file holds, the positions it may take, and
// its flag among the lines that the coupling pushed and the adapter may not have yet. The bounds
// step by 10 along each chain, so that a push upwards never runs into a bound; the lowest line of
// each chain stops at 1.
struct LineDefinition {
    Line line;
    const char* name;
    std::uint16_t LinePositions::*member;
    std::uint16_t minimum;
    std::uint16_t maximum;
    std::uint8_t pendingFlag;
};

// clang-format off
// Columns: line, name, position, bounds (lowest, highest), pending flag.
inline constexpr std::array<LineDefinition, LINE_COUNT> LINE_DEFINITIONS{{
    {Line::GearUp,   "gear-up",   &LinePositions::gearUp,   30,  1014,   8},
    {Line::GearDown, "gear-down", &LinePositions::gearDown, 1,   984,    1},
    {Line::Left,     "left",      &LinePositions::left,     1,   1004,   128},
    {Line::Right,    "right",     &LinePositions::right,    10,  1014,   64},
    {Line::SeqUp,    "seq-up",    &LinePositions::seqUp,    20,  1004,   4},
    {Line::SeqDown,  "seq-down",  &LinePositions::seqDown,  10,  994,    2},
}};
// clang-format on

constexpr const LineDefinition& definitionOf(Line line) {
    return LINE_DEFINITIONS[indexOf(line)];
}

// The table entry of the line with this name, or null when no line has it.
constexpr const LineDefinition* lineNamed(std::string_view name) {
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        if (definition.name == name) return &definition;
    return nullptr;
}

constexpr std::uint16_t& LinePositions::operator[](Line line) {
    return this->*definitionOf(line).member;
}
constexpr std::uint16_t LinePositions::operator[](Line line) const {
    return this->*definitionOf(line).member;
}

// Something for each line, found by its Line: the plot's six lines, a table's per-line column.
template <class T>
struct PerLine {
    std::array<T, LINE_COUNT> byLine{};

    constexpr T& operator[](Line line) { return byLine[indexOf(line)]; }
    constexpr const T& operator[](Line line) const { return byLine[indexOf(line)]; }
};

// The coupling keeps neighbours of a chain at least this far apart, a gap of exactly this much
// included.
inline constexpr int COUPLING_GAP = 10;

// The coupling's chains, each from its lowest line to its highest.
inline constexpr std::array<Line, 2> VERTICAL_CHAIN{Line::Left, Line::Right};
inline constexpr std::array<Line, 4> HORIZONTAL_CHAIN{Line::GearDown, Line::SeqDown, Line::SeqUp,
                                                      Line::GearUp};

namespace line_table_checks {

constexpr bool rowsInLineOrder() {
    for (std::size_t index = 0; index < LINE_COUNT; ++index)
        if (indexOf(LINE_DEFINITIONS[index].line) != index) return false;
    return true;
}

// Each row its own single bit, so that a set of bits says which rows it holds.
template <class Rows, class Bit>
constexpr bool eachHasOwnBit(const Rows& rows, Bit bitOf) {
    unsigned seen = 0;
    for (const auto& row : rows) {
        const unsigned bit = bitOf(row);
        if (bit == 0 || (bit & (bit - 1)) != 0 || (seen & bit) != 0) return false;
        seen |= bit;
    }
    return true;
}

// Each line in exactly one chain, once.
constexpr bool chainsHoldEachLineOnce() {
    std::array<int, LINE_COUNT> count{};
    for (Line line : VERTICAL_CHAIN) ++count[indexOf(line)];
    for (Line line : HORIZONTAL_CHAIN) ++count[indexOf(line)];
    for (int times : count)
        if (times != 1) return false;
    return true;
}

static_assert(rowsInLineOrder(), "LINE_DEFINITIONS must list the lines in the order of Line");
static_assert(eachHasOwnBit(LINE_DEFINITIONS,
                            [](const LineDefinition& row) { return row.pendingFlag; }),
              "each line needs a pending flag of its own");
static_assert(chainsHoldEachLineOnce(), "each line belongs to exactly one coupling chain");

}  // namespace line_table_checks
