#pragma once
// The pending lines: lines that the coupling pushed and the adapter may not have yet, kept as the
// lines' pending flags (LINE_DEFINITIONS). The coupling marks them; the write-back clears them
// when it writes their report. GUI thread only.

#include <cstdint>
#include <initializer_list>
#include <span>

#include "shifter/line_positions.h"

class PendingLines {
public:
    void mark(Line line) { flags_ = static_cast<std::uint8_t>(flags_ | flagOf(line)); }
    void clear(std::span<const Line> lines) {
        flags_ = static_cast<std::uint8_t>(flags_ & ~flagsOf(lines));
    }
    // Whether any of these lines is pending.
    bool any(std::span<const Line> lines) const { return (flags_ & flagsOf(lines)) != 0; }
    // The pending flags of every pending line.
    std::uint8_t flags() const { return flags_; }

    static constexpr std::uint8_t flagOf(Line line) { return definitionOf(line).pendingFlag; }
    static constexpr std::uint8_t flagsOf(std::span<const Line> lines) {
        std::uint8_t flags = 0;
        for (Line line : lines) flags = static_cast<std::uint8_t>(flags | flagOf(line));
        return flags;
    }
    static constexpr std::uint8_t flagsOf(std::initializer_list<Line> lines) {
        return flagsOf(std::span(lines.begin(), lines.size()));
    }

private:
    std::uint8_t flags_ = 0;
};
