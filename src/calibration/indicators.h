#pragma once
// The gear, button and hat indicators of the window, lit from the adapter's gear and button
// bytes.

#include <QList>
#include <QPushButton>
#include <array>
#include <cstdint>

struct Indicators {
    QList<QPushButton*> gearButtons;     // captioned 1..8
    QList<QPushButton*> buttonsButtons;  // captioned 1..16
    QPushButton* buttonUp = nullptr;
    QPushButton* buttonDown = nullptr;
    QPushButton* buttonLeft = nullptr;
    QPushButton* buttonRight = nullptr;

    // Lights the gear indicator whose byte value equals `currentGear` (a single bit), if any.
    void showGear(std::uint8_t currentGear);
    // Lights every button indicator whose bit is set, and the hat arrow whose whole byte value
    // equals `buttonByteB`.
    void showButtonsAndHat(std::uint8_t buttonByteA, std::uint8_t buttonByteB);
};
