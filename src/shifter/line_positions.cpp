/*
 * Truncates and clamps a plot value for storage: 700.9 gives 700, -3 and NaN give 0, 70000 gives
 * 65535.
 */
#include "line_positions.h"

#include <cmath>
#include <limits>

std::uint16_t storedPosition(double plotValue) {
    constexpr double maximum = std::numeric_limits<std::uint16_t>::max();
    const double whole = std::isnan(plotValue) ? 0.0 : std::trunc(plotValue);
    return static_cast<std::uint16_t>(whole < 0.0 ? 0.0 : std::fmin(whole, maximum));
}
