#include "recording_status_display.h"

#include <utility>

void RecordingStatusDisplay::showStatusEntry(int entry) {
    calls_.append(QStringLiteral("entry %1").arg(entry));
}

void RecordingStatusDisplay::showMessage(const QString& text) {
    calls_.append(QStringLiteral("message ") + text);
}

void RecordingStatusDisplay::setColour(StatusColour colour) {
    calls_.append(colour == StatusColour::Red ? QStringLiteral("red") : QStringLiteral("green"));
}

QStringList RecordingStatusDisplay::take() {
    return std::exchange(calls_, {});
}
