/*
 * Recolours each indicator on every call from the bytes given, so a lamp lit earlier goes grey
 * without any remembered state.
 */
#include "indicators.h"

#include "shifter/shifter_inputs.h"
#include "style_sheets.h"

void Indicators::showGear(std::uint8_t currentGear) {
    // Gears count from 1, so gear 3 lights gearButtons[2]; an empty optional equals no number and
    // leaves all grey.
    const std::optional<int> engaged = shifter_inputs::gear(currentGear);
    for (int index = 0; index < gearButtons.size(); ++index)
        applyStyleSheet(*gearButtons[index], engaged == index + 1 ? BRIGHT_RED : IDLE_GREY);
}

void Indicators::showButtonsAndHat(std::uint8_t buttonByteA, std::uint8_t buttonByteB) {
    for (int index = 0; index < buttonsButtons.size(); ++index)
        applyStyleSheet(*buttonsButtons[index],
                        shifter_inputs::buttonPressed(index + 1, buttonByteA, buttonByteB)
                            ? DARK_RED
                            : IDLE_GREY);
    // In the order of the hat table: up, down, left, right.
    const std::array<QPushButton*, 4> arrows{buttonUp, buttonDown, buttonLeft, buttonRight};
    // buttonByteB also feeds the buttons above. The arrow is matched by address within
    // HAT_DIRECTIONS, so a null result lights none.
    const shifter_inputs::HatDirection* direction = shifter_inputs::hatDirection(buttonByteB);
    for (std::size_t arrow = 0; arrow < arrows.size(); ++arrow)
        applyStyleSheet(*arrows[arrow],
                        direction == &shifter_inputs::HAT_DIRECTIONS[arrow] ? DARK_RED : IDLE_GREY);
}
