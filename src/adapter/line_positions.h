#pragma once
// The six limit-line positions of a calibration, by name, in plot units: the value that the
// adapter stores, that the plot shows and that a saved calibration holds.

#include <cstdint>

struct LinePositions {
    std::uint16_t gearUp = 0;
    std::uint16_t gearDown = 0;
    std::uint16_t left = 0;   // left vertical line
    std::uint16_t right = 0;  // right vertical line
    std::uint16_t seqUp = 0;
    std::uint16_t seqDown = 0;

    friend bool operator==(const LinePositions&, const LinePositions&) = default;
};
