/*
 * Logs entries, messages and colours as text in call order, while shown_ separately tracks the
 * standing message.
 */
#include "recording_status_display.h"

#include <utility>

void RecordingStatusDisplay::showStatusEntry(int entry) {
    // After an entry, showsMessage() is false for every message.
    shown_.reset();
    calls_.append(QStringLiteral("entry %1").arg(entry));
}

void RecordingStatusDisplay::showMessage(StatusMessage message) {
    shown_ = message;
    calls_.append(message == StatusMessage::LimitsNotSent
                      ? QStringLiteral("message limits not sent")
                      : QStringLiteral("message auto-calibration not saved"));
}

void RecordingStatusDisplay::setColour(StatusColour colour) {
    calls_.append(colour == StatusColour::Red ? QStringLiteral("red") : QStringLiteral("green"));
}

// Empties the log but leaves shown_ and explanation_ as they are.
QStringList RecordingStatusDisplay::take() {
    return std::exchange(calls_, {});
}
