#include "status_line.h"

#include "calibration/style_sheets.h"

void StatusLine::showStatusEntry(int entry) {
    label_.setText(texts_.str_dev_status.value(entry));
}

void StatusLine::showMessage(const QString& text) {
    label_.setText(text);
}

void StatusLine::setColour(StatusColour colour) {
    applyStyleSheet(label_, colour == StatusColour::Green ? "color: green" : "color: red");
}
