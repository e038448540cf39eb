#pragma once
// The control panel: model selection, read values, automatic calibration, the sequential-lines
// button, and what the adapter's model reply does to them. GUI thread only.

#include <QPushButton>
#include <array>
#include <cstdint>

#include "plot/limit_lines.h"
#include "shifter/shifter_models.h"

class ReportSender;
class StatusDisplay;

class Controls {
public:
    struct Buttons {
        // One per shifter model, in the order of the model table.
        std::array<QPushButton*, SHIFTER_MODELS.size()> models;
        QPushButton* buttonSeqG25;
    };

    Controls(const Buttons& buttons, const LimitLines& lines, ReportSender& sender,
             StatusDisplay& status);

    // Writes the model and asks for it back; the highlight waits for the adapter's answer.
    void selectModel(std::uint8_t model);
    // Asks the adapter for its stored lines; the live view shows them when they come.
    void readValues();
    // Turns on the adapter's automatic calibration.
    void turnOnAutomaticCalibration();
    // Shows the sequential lines, or hides them again.
    void toggleSequentialLines();
    // The model notification: highlights the model the adapter reported.
    void showReportedModel(int model);

    // 1 while the sequential lines are shown.
    int seq_or_H_lines_change = 0;

private:
    void showSequentialLines(bool shown);

    Buttons buttons_;
    const LimitLines& lines_;
    ReportSender& sender_;
    StatusDisplay& status_;
};
