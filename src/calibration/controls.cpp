/*
 * Turns panel clicks into reports for the sender, whose callbacks put the outcome on the status
 * line, and turns the adapter's model reply into button colours. seq_or_H_lines_change, the colour
 * of buttonSeqG25 and the visibility of both sequential lines have to change together.
 */
#include "controls.h"

#include "adapter/protocol.h"
#include "adapter/report_sender.h"
#include "adapter/requests.h"
#include "adapter/status_display.h"
#include "plot/limit_line.h"
#include "style_sheets.h"

Controls::Controls(const Buttons& buttons, const LimitLines& lines, ReportSender& sender,
                   StatusDisplay& status)
    : buttons_(buttons), lines_(lines), sender_(sender), status_(status) {}

void Controls::selectModel(std::uint8_t model) {
    // Each send that works shows "values sent"; the first that fails shows "could not send" and
    // ends the sequence.
    const auto reportOutcome = [this](bool sent) {
        status_.showStatusEntry(sent ? STATUS_VALUES_SENT : STATUS_SEND_FAILED);
        // A false after the write keeps the read request from going out.
        return sent;
    };
    Sequence sequence;
    // The step holds its own copy of model, as the parameter is gone once selectModel returns.
    sequence.steps.push_back(
        {false, [model] { return protocol::writeSetting(protocol::SETTING_SHIFTER_MODEL, model); },
         reportOutcome});
    sequence.steps.push_back(
        {true, [] { return protocol::readRequest(protocol::SELECT_MODEL); }, reportOutcome});
    sender_.run(std::move(sequence));
}

void Controls::readValues() {
    sendReadBackSequence(sender_);
}

void Controls::turnOnAutomaticCalibration() {
    sender_.sendOne(protocol::writeSetting(protocol::SETTING_AUTO_CALIBRATION, 1),
                    [this](bool sent) {
                        if (!sent) status_.showMessage(StatusMessage::AutoCalibrationNotSaved);
                    });
}

void Controls::toggleSequentialLines() {
    // From 0 a click gives 1, dark red and visible lines; the next click gives 0, grey and hidden.
    const bool show = seq_or_H_lines_change == 0;
    seq_or_H_lines_change = show ? 1 : 0;
    applyStyleSheet(*buttons_.buttonSeqG25, show ? DARK_RED : IDLE_GREY);
    showSequentialLines(show);
}

void Controls::showReportedModel(int model) {
    const ShifterModel* reported = findShifterModel(model);
    // A number that is not in the table leaves the earlier highlight in place.
    if (reported == nullptr) return;
    // The match is by address, so the found entry has to lie in SHIFTER_MODELS itself, whose index
    // also picks the button.
    for (std::size_t index = 0; index < SHIFTER_MODELS.size(); ++index)
        applyStyleSheet(*buttons_.models[index],
                        &SHIFTER_MODELS[index] == reported ? DARK_RED : IDLE_GREY);
    if (reported->hasSequentialLines) {
        buttons_.buttonSeqG25->setEnabled(true);
        return;
    }
    // Undoes everything toggleSequentialLines sets, so the next toggle starts from hidden.
    showSequentialLines(false);
    buttons_.buttonSeqG25->setEnabled(false);
    seq_or_H_lines_change = 0;
    applyStyleSheet(*buttons_.buttonSeqG25, IDLE_GREY);
}

void Controls::showSequentialLines(bool shown) {
    lines_[Line::SeqUp]->setVisible(shown);
    lines_[Line::SeqDown]->setVisible(shown);
}
