#pragma once
// The per-widget colours of the window. Everything else comes from the application palette.

#include <QString>
#include <QWidget>

inline constexpr const char* IDLE_GREY = "background-color:rgb(53,53,53)";
inline constexpr const char* BRIGHT_RED = "background-color:rgb(255,0,0)";
inline constexpr const char* DARK_RED = "background-color:rgb(150,0,0)";

// Sets the style sheet only when it differs: Qt re-polishes the widget even for the same text,
// and the live view sets 28 of them twenty times a second.
inline void applyStyleSheet(QWidget& widget, const char* styleSheet) {
    const QString text = QString::fromLatin1(styleSheet);
    if (widget.styleSheet() != text) widget.setStyleSheet(text);
}
