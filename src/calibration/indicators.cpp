#include "indicators.h"

#include "adapter/shifter_inputs.h"
#include "style_sheets.h"

using shifter_inputs::BUTTON_BITS;
using shifter_inputs::ButtonBit;
using shifter_inputs::HAT_DIRECTIONS;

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
    // In the order of the hat table: up, down, left, right.
    const std::array<QPushButton*, 4> arrows{buttonUp, buttonDown, buttonLeft, buttonRight};
    for (std::size_t arrow = 0; arrow < arrows.size(); ++arrow)
        applyStyleSheet(*arrows[arrow],
                        buttonByteB == HAT_DIRECTIONS[arrow].value ? DARK_RED : IDLE_GREY);
}
