#pragma once
// Writes a limit line to the adapter when the user's drag of it ends: the report holding the
// dragged line at once, then the group's other report if the coupling marked one of its lines
// as pending. Vertical lines go as two reports one report gap apart and end with a
// diagnostic line holding a single space; horizontal lines go back to back and report failures
// in the status line. Failed reports are not repeated; the flags are cleared all the same.
//
// From the drag end until its reports are out, the lines they carry are held: the user's drop is
// newer than any value read back meanwhile, so the live view leaves held lines where they are.
//
// A failed report shows the status text of a failed write in red, until a write-back goes out
// whole (every report it sent went out) or the adapter connects anew; a text that replaced it
// meanwhile stays. A vertical write-back cut between its two reports (the dragged
// line sent, its pushed partner not) would leave the adapter holding crossed lines: the partner
// stays pending and held, and is written first thing when the adapter is back. GUI thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pending_lines.h"
#include "plot/limit_lines.h"
#include "shifter/line_positions.h"

class ReportSender;
struct Sequence;
struct SequenceStep;
class StatusDisplay;

class WriteBack {
public:
    WriteBack(const LimitLines& lines, PendingLines& pending, ReportSender& sender,
              StatusDisplay& status);

    // The user's drag of this line has ended.
    void lineReleased(Line dragged);

    // Whether a write-back that carries this line waits or runs, or the line is a partner whose
    // write-back was cut.
    bool holds(Line line) const;
    // The adapter has connected anew: partners cut off go out before anything else is asked.
    void adapterConnected();

    // One row per dragged line, in write_back.cpp.
    struct Row;

private:
    void writeVertical(const Row& row);
    void writeHorizontal(const Row& row);
    // Holds these lines until the sequence ends, however it ends.
    void holdUntilFinished(Sequence& sequence, std::vector<Line> lines);
    void reportFailure(std::string_view diagnostic);
    void reportSuccess();
    // Reports success once the sequence has ended with every report it sent gone out.
    void succeedWhenWhole(Sequence& sequence);
    // The partner of a vertical write-back, sent on its own; `firstSent` tells whether the
    // report before it in the same write-back went out.
    SequenceStep partnerStep(const Row& row, bool gapBefore, std::shared_ptr<bool> firstSent);
    // A step that writes the report carrying `line`.
    // `partner`: the report goes out only while its lines are pending.
    SequenceStep reportStep(Line line, bool gapBefore, std::function<bool(bool sent)> onSent,
                            bool partner = false);
    std::string valuesOf(Line line) const;

    LimitLines lines_;
    PendingLines& pending_;
    ReportSender& sender_;
    StatusDisplay& status_;
    // Per line: how many queued or running write-backs carry it.
    PerLine<int> holds_{};
    // Vertical partners cut off from their write-back.
    PerLine<bool> cut_{};
};
