#pragma once
// The six limit-line positions of a calibration, by name, in plot units: the value that the
// adapter stores, that the plot shows and that a saved calibration holds. With them, the one
// table of the lines' names and bounds and the coupling's chains, which the command line checks
// values against and the plot's lines take their bounds from. Plain data; any thread.

#include <array>
#include <cstdint>
#include <string_view>

struct LinePositions {
    std::uint16_t gearUp = 0;
    std::uint16_t gearDown = 0;
    std::uint16_t left = 0;   // left vertical line
    std::uint16_t right = 0;  // right vertical line
    std::uint16_t seqUp = 0;
    std::uint16_t seqDown = 0;

    friend bool operator==(const LinePositions&, const LinePositions&) = default;
};

using LineMember = std::uint16_t LinePositions::*;

// A line's position as the adapter stores it: the integer part of the plot's value. The lines'
// bounds keep a plot value within 1..1014; the clamp only keeps a stray value (NaN, or one out of
// range) from turning into undefined behaviour when it is converted.
std::uint16_t storedPosition(double plotValue);

// One line: the name a user types and a calibration file holds, and the positions it may take.
// The bounds step by 10 along each chain, so that a push upwards never runs into a bound; the
// lowest line of each chain stops at 1.
struct LineDefinition {
    const char* name;
    LineMember member;
    std::uint16_t minimum;
    std::uint16_t maximum;
};

inline constexpr std::array<LineDefinition, 6> LINE_DEFINITIONS{{
    {"gear-up", &LinePositions::gearUp, 30, 1014},
    {"gear-down", &LinePositions::gearDown, 1, 984},
    {"left", &LinePositions::left, 1, 1004},
    {"right", &LinePositions::right, 10, 1014},
    {"seq-up", &LinePositions::seqUp, 20, 1004},
    {"seq-down", &LinePositions::seqDown, 10, 994},
}};

// The coupling keeps neighbours of a chain at least this far apart, a gap of exactly this much
// included.
inline constexpr int COUPLING_GAP = 10;

// The coupling's chains, each from its lowest line to its highest.
inline constexpr std::array<LineMember, 2> VERTICAL_CHAIN{&LinePositions::left,
                                                          &LinePositions::right};
inline constexpr std::array<LineMember, 4> HORIZONTAL_CHAIN{
    &LinePositions::gearDown, &LinePositions::seqDown, &LinePositions::seqUp,
    &LinePositions::gearUp};

// The table entry of a line, or null when no line has that member or name.
constexpr const LineDefinition* findLine(LineMember member) {
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        if (definition.member == member) return &definition;
    return nullptr;
}
constexpr const LineDefinition* findLine(std::string_view name) {
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        if (definition.name == name) return &definition;
    return nullptr;
}
