#pragma once
// What the gear byte and the two button bytes of every input report mean: the engaged gear, the
// pressed buttons and the hat direction, read exactly as the window's indicators light them.
// Plain data and pure functions; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace shifter_inputs {

// The engaged gear (1 to 8) when the gear byte is exactly one bit, the bit of value 2^(n-1) for
// gear n; none for any other value, 0 included.
constexpr std::optional<int> gear(std::uint8_t gearByte) {
    for (int number = 1; number <= 8; ++number)
        if (gearByte == (1u << (number - 1))) return number;
    return std::nullopt;
}

struct ButtonBit {
    bool inByteB;  // false: button byte A
    std::uint8_t bit;
};

// Button n (from 1) is the bit of entry n-1; each is tested on its own.
inline constexpr std::array<ButtonBit, 12> BUTTON_BITS{{
    {false, 128},
    {false, 32},
    {false, 16},
    {false, 64},
    {false, 2},
    {false, 8},
    {false, 4},
    {false, 1},
    {true, 1},
    {true, 4},
    {true, 2},
    {true, 8},
}};

// Whether button `number` (from 1) is pressed; a number past the table is never pressed.
constexpr bool buttonPressed(int number, std::uint8_t buttonByteA, std::uint8_t buttonByteB) {
    if (number < 1 || number > static_cast<int>(BUTTON_BITS.size())) return false;
    const ButtonBit& source = BUTTON_BITS[static_cast<std::size_t>(number - 1)];
    return ((source.inByteB ? buttonByteB : buttonByteA) & source.bit) != 0;
}

// The numbers of the pressed buttons, in ascending order.
std::vector<int> pressedButtons(std::uint8_t buttonByteA, std::uint8_t buttonByteB);

// The hat direction is the whole value of button byte B, not masked: 0 is "up", not centred.
struct HatDirection {
    std::uint8_t value;
    const char* name;
};

inline constexpr std::array<HatDirection, 4> HAT_DIRECTIONS{{
    {0, "up"},
    {32, "down"},
    {48, "left"},
    {16, "right"},
}};

// The hat's direction (its entry in the table), or null when button byte B is none of them.
constexpr const HatDirection* hatDirection(std::uint8_t buttonByteB) {
    for (const HatDirection& direction : HAT_DIRECTIONS)
        if (direction.value == buttonByteB) return &direction;
    return nullptr;
}

}  // namespace shifter_inputs
