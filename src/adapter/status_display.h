#pragma once

#include <string>
// The status line as the adapter link and the calibration controls see it. The window provides
// it; entries are looked up in the active language when they are shown.

enum StatusEntry : int {
    STATUS_NOT_CONNECTED = 0,
    STATUS_CONNECTED = 1,
    STATUS_FIRMWARE_VERSION = 2,
    STATUS_VALUES_SENT = 3,
    STATUS_SEND_FAILED = 4,
};

// Fixed texts that replace the status line's entry until the next one is shown.
enum class StatusMessage { LimitsNotSent, AutoCalibrationNotSaved };

enum class StatusColour { Red, Green };

class StatusDisplay {
public:
    virtual ~StatusDisplay() = default;
    virtual void showStatusEntry(int entry) = 0;
    virtual void showMessage(StatusMessage message) = 0;
    // Whether the line still shows that message: no other text has replaced it since.
    virtual bool showsMessage(StatusMessage message) const = 0;
    virtual void setColour(StatusColour colour) = 0;
    // Why the adapter cannot be used, shown beside the status line for as long as it holds; an
    // empty text clears it.
    virtual void setExplanation(const std::string& text) = 0;
};

// A status line that shows nothing, for running the link where no window is.
class SilentStatusDisplay : public StatusDisplay {
public:
    void showStatusEntry(int) override {}
    void showMessage(StatusMessage) override {}
    bool showsMessage(StatusMessage) const override { return false; }
    void setColour(StatusColour) override {}
    void setExplanation(const std::string&) override {}
};
