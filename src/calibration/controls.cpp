#include "controls.h"

#include <array>

#include "adapter/protocol.h"
#include "adapter/report_sender.h"
#include "adapter/requests.h"
#include "adapter/status_display.h"
#include "limit_line.h"
#include "style_sheets.h"

namespace {

// Shown when the automatic-calibration write fails; the same text in both languages.
constexpr const char* AUTO_CALIBRATION_FAILED = "Nie udało się zapisać wartości";

struct ModelHighlight {
    std::uint8_t model;
    const char* g25;
    const char* g27;
    const char* g29;
    bool sequentialLinesAllowed;  // only the G25 has sequential lines
};

constexpr std::array<ModelHighlight, 3> MODEL_HIGHLIGHTS{{
    {protocol::MODEL_G25, DARK_RED, IDLE_GREY, IDLE_GREY, true},
    {protocol::MODEL_G27, IDLE_GREY, DARK_RED, IDLE_GREY, false},
    {protocol::MODEL_G29, IDLE_GREY, IDLE_GREY, DARK_RED, false},
}};

}  // namespace

Controls::Controls(const Buttons& buttons, const LimitLines& lines, ReportSender& sender,
                   StatusDisplay& status)
    : buttons_(buttons), lines_(lines), sender_(sender), status_(status) {}

void Controls::selectModel(std::uint8_t model) {
    // Each send that works shows "values sent"; the first that fails shows "could not send" and
    // ends the sequence.
    const auto reportOutcome = [this](bool sent) {
        status_.showStatusEntry(sent ? STATUS_VALUES_SENT : STATUS_SEND_FAILED);
        return sent;
    };
    Sequence sequence;
    sequence.steps.push_back(
        {false, [model] { return protocol::writeSetting(protocol::SETTING_SHIFTER_MODEL, model); },
         reportOutcome});
    sequence.steps.push_back(
        {true, [] { return protocol::readRequest(protocol::SELECT_MODEL); }, reportOutcome});
    sender_.run(std::move(sequence));
}

void Controls::readButton() {
    sendReadBackSequence(sender_);
}

void Controls::buttonCalibAutoConnect() {
    sender_.sendOne(protocol::writeSetting(protocol::SETTING_AUTO_CALIBRATION, 1),
                    [this](bool sent) {
                        if (!sent) status_.showMessage(QString::fromUtf8(AUTO_CALIBRATION_FAILED));
                    });
}

void Controls::buttonSeqG25Connect() {
    const bool show = seq_or_H_lines_change == 0;
    seq_or_H_lines_change = show ? 1 : 0;
    applyStyleSheet(*buttons_.buttonSeqG25, show ? DARK_RED : IDLE_GREY);
    showSequentialLines(show);
}

void Controls::showReportedModel(int model) {
    for (const ModelHighlight& highlight : MODEL_HIGHLIGHTS) {
        if (highlight.model != model) continue;
        applyStyleSheet(*buttons_.buttonG25, highlight.g25);
        applyStyleSheet(*buttons_.buttonG27, highlight.g27);
        applyStyleSheet(*buttons_.buttonG29, highlight.g29);
        if (highlight.sequentialLinesAllowed) {
            buttons_.buttonSeqG25->setEnabled(true);
            return;
        }
        showSequentialLines(false);
        buttons_.buttonSeqG25->setEnabled(false);
        seq_or_H_lines_change = 0;
        applyStyleSheet(*buttons_.buttonSeqG25, IDLE_GREY);
        return;
    }
}

void Controls::showSequentialLines(bool shown) {
    lines_.yLimitSeqUp->setVisible(shown);
    lines_.yLimitSeqDown->setVisible(shown);
}
