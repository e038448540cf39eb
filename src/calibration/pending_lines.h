#pragma once
// The pending flags: lines that the coupling pushed and the adapter may not have yet. The
// coupling marks them; the write-back clears them when it writes their group. GUI thread only.

#include <cstdint>

inline constexpr std::uint8_t PENDING_GEAR_DOWN = 1;
inline constexpr std::uint8_t PENDING_SEQ_DOWN = 2;
inline constexpr std::uint8_t PENDING_SEQ_UP = 4;
inline constexpr std::uint8_t PENDING_GEAR_UP = 8;
inline constexpr std::uint8_t PENDING_X_LINE_2 = 64;
inline constexpr std::uint8_t PENDING_X_LINE_1 = 128;

class PendingLines {
public:
    void mark(std::uint8_t flags) { flags_ = static_cast<std::uint8_t>(flags_ | flags); }
    void clear(std::uint8_t flags) { flags_ = static_cast<std::uint8_t>(flags_ & ~flags); }
    // Whether any of these lines is pending.
    bool any(std::uint8_t flags) const { return (flags_ & flags) != 0; }
    std::uint8_t flags() const { return flags_; }

private:
    std::uint8_t flags_ = 0;
};
