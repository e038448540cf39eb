/*
 * Tests the button table entry by entry: byte A 160 with byte B 1 gives buttons 1, 2 and 9.
 */
#include "shifter_inputs.h"

namespace shifter_inputs {

std::vector<int> pressedButtons(std::uint8_t buttonByteA, std::uint8_t buttonByteB) {
    std::vector<int> pressed;
    for (int number = 1; number <= static_cast<int>(BUTTON_BITS.size()); ++number)
        if (buttonPressed(number, buttonByteA, buttonByteB)) pressed.push_back(number);
    return pressed;
}

}  // namespace shifter_inputs
