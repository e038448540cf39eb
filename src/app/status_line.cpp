/*
 * Puts status entries and fixed messages into one label, whose own text is the only record of
 * which message is showing.
 */
#include "status_line.h"

#include "calibration/style_sheets.h"

namespace {

QString textOf(StatusMessage message) {
    return QString::fromUtf8(message == StatusMessage::LimitsNotSent
                                 ? texts::LIMITS_NOT_SENT
                                 : texts::AUTO_CALIBRATION_NOT_SAVED);
}

}  // namespace

void StatusLine::showStatusEntry(int entry) {
    label_.setText(texts_.str_dev_status.value(entry));
    // Other entries leave the colour as it was.
    if (entry == STATUS_CONNECTED) setColour(StatusColour::Green);
}

void StatusLine::showMessage(StatusMessage message) {
    label_.setText(textOf(message));
}

bool StatusLine::showsMessage(StatusMessage message) const {
    // Reads the label itself, so showing a different text afterwards makes this false without any
    // flag to reset.
    return label_.text() == textOf(message);
}

void StatusLine::setColour(StatusColour colour) {
    applyStyleSheet(label_, colour == StatusColour::Green ? "color: green" : "color: red");
}

void StatusLine::setExplanation(const std::string& text) {
    explanation_ = QString::fromStdString(text);
    label_.setToolTip(explanation_);
}
