#include "indicators.h"

#include "style_sheets.h"

namespace {

struct ButtonBit {
    bool inByteB;  // false: button byte A
    std::uint8_t bit;
};

// Button indicator n (from 1) is lit by entry n-1. Indicators 13 to 16 have no bit.
constexpr std::array<ButtonBit, 12> BUTTON_BITS{{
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

// Hat arrows by the whole value of button byte B: up, down, left, right.
constexpr std::array<std::uint8_t, 4> HAT_VALUES{0, 32, 48, 16};

}  // namespace

void Indicators::showGear(std::uint8_t currentGear) {
    for (int index = 0; index < gearButtons.size(); ++index) {
        const bool lit = currentGear == (1u << index);
        applyStyleSheet(*gearButtons[index], lit ? BRIGHT_RED : IDLE_GREY);
    }
}

void Indicators::showButtonsAndHat(std::uint8_t buttonByteA, std::uint8_t buttonByteB) {
    for (int index = 0; index < buttonsButtons.size(); ++index) {
        bool lit = false;
        if (index < static_cast<int>(BUTTON_BITS.size())) {
            const ButtonBit& source = BUTTON_BITS[static_cast<std::size_t>(index)];
            lit = ((source.inByteB ? buttonByteB : buttonByteA) & source.bit) != 0;
        }
        applyStyleSheet(*buttonsButtons[index], lit ? DARK_RED : IDLE_GREY);
    }
    const std::array<QPushButton*, 4> arrows{buttonUp, buttonDown, buttonLeft, buttonRight};
    for (std::size_t arrow = 0; arrow < arrows.size(); ++arrow)
        applyStyleSheet(*arrows[arrow], buttonByteB == HAT_VALUES[arrow] ? DARK_RED : IDLE_GREY);
}
