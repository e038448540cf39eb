/*
 * Compares two marks and words one for messages, going by the serial number first in both cases.
 */
#include "adapter_mark.h"

#include <QString>

#include "input_checks/shown_text.h"

namespace {
// The adapter tells its serial number itself: a terminal's control characters in it are shown
// escaped.
std::string shown(const std::string& text) {
    return printable(QString::fromStdString(text)).toStdString();
}
}  // namespace

bool AdapterMark::isSameAdapterAs(const AdapterMark& other) const {
    // One empty serial against a filled one is a mismatch here, whatever the paths say.
    if (!serial.empty() || !other.serial.empty()) return serial == other.serial;
    // Two empty optionals compare equal, so has_value() keeps two adapters without an identity
    // from matching on path alone.
    return path == other.path && identity.has_value() && identity == other.identity;
}

std::string AdapterMark::described() const {
    if (!serial.empty()) return "the adapter with serial " + shown(serial);
    const std::string at = "the adapter at " + shown(path);
    if (!identity) return at + " (which had not told its identity)";
    return at + " (device code " + std::to_string(identity->deviceCode) + ", firmware " +
           std::to_string(identity->firmwareVersion) + ")";
}
