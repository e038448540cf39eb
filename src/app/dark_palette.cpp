/*
 * Builds the palette from a table of role and colour pairs, leaving roles outside the table at
 * QPalette's defaults.
 */
#include "dark_palette.h"

#include <array>
#include <utility>

QPalette makeDarkPalette() {
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    const QColor blue(42, 130, 218);
    // The count must equal the number of rows: a larger one adds value-initialised pairs, whose
    // role 0 is WindowText, and their invalid colour would replace the white.
    const std::array<std::pair<QPalette::ColorRole, QColor>, 13> roles{{
        {QPalette::Window, QColor(53, 53, 53)},
        {QPalette::WindowText, white},
        {QPalette::Base, QColor(25, 25, 25)},
        {QPalette::AlternateBase, QColor(53, 53, 53)},
        {QPalette::ToolTipBase, black},
        {QPalette::ToolTipText, white},
        {QPalette::Text, white},
        {QPalette::Button, QColor(53, 53, 53)},
        {QPalette::ButtonText, white},
        {QPalette::BrightText, QColor(255, 0, 0)},
        {QPalette::Link, blue},
        {QPalette::Highlight, blue},
        {QPalette::HighlightedText, black},
    }};
    QPalette palette;
    for (const auto& [role, colour] : roles) palette.setColor(role, colour);
    return palette;
}
