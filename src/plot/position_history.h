#pragma once
// Where the stick has been since the last Clear plot: one point per live-view tick. Kept as
// 16-bit values, the width the adapter reports, so that a day of ticks (1.7 million points)
// stays under 7 MB.

#include <cstddef>
#include <cstdint>
#include <vector>

struct PositionHistory {
    std::vector<std::uint16_t> xAxis;
    std::vector<std::uint16_t> yAxis;
    // Counts the clears, so that a drawing of the history can tell it has to start over.
    std::uint64_t clears = 0;

    void append(std::uint16_t x, std::uint16_t y) {
        xAxis.push_back(x);
        yAxis.push_back(y);
    }
    void clear() {
        yAxis.clear();
        xAxis.clear();
        ++clears;
    }
    std::size_t size() const { return xAxis.size(); }
    bool samePoint(std::size_t a, std::size_t b) const {
        return xAxis[a] == xAxis[b] && yAxis[a] == yAxis[b];
    }
};
