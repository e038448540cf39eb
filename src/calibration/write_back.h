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
// meanwhile stays.
//
// A write-back cut between its two reports (the dragged line sent, its pushed partner not) would
// leave the adapter holding crossed lines: the partner stays pending and held, kept for the
// adapter it was meant for. While that adapter stays connected, the partner is tried once more
// when the adapter next answers, and given up, with a line on standard output, if that fails too
// and the adapter answers still. After a new connection, it goes out once the adapter has told
// its identity and proves to be the same unit (AdapterMark); to another unit it never goes, and
// standard output says what it dropped. What is still kept when the program ends is named there
// too. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/hid_access.h"
#include "adapter/protocol.h"
#include "adapter_mark.h"
#include "pending_lines.h"
#include "plot/limit_lines.h"
#include "shifter/line_positions.h"

class ReportSender;
struct Sequence;
struct SequenceStep;
class StatusDisplay;

class WriteBack {
public:
    // Takes back the arrival of line reports (LineReport::arrived bits) that the live view has
    // not applied yet.
    using TakeArrived = std::function<void(std::uint8_t arrived)>;

    // `takeArrived`: none where no live view applies what is read back.
    WriteBack(const LimitLines& lines, PendingLines& pending, ReportSender& sender,
              StatusDisplay& status, TakeArrived takeArrived = {});

    // The user's drag of this line has ended.
    void lineReleased(Line dragged);

    // Whether a write-back that carries this line waits or runs, or the line is a partner whose
    // write-back was cut.
    bool holds(Line line) const;
    // The adapter has been opened; its identity reply, on this connection; and any input report
    // of it, which tells that it answers.
    void adapterConnected(const DeviceInfo& adapter);
    void identityReported(protocol::AdapterIdentity identity);
    void adapterAnswered();
    // The program ends: the partners still kept are named on standard output, and nothing is
    // tried any more.
    void programEnds();

    // One row per dragged line, in write_back.cpp.
    struct Row;

private:
    // A partner report cut off from its write-back, and what comes next for it.
    struct Kept {
        enum class Next {
            RetryOnAnswer,    // tried once more when the adapter it was cut on next answers
            ReleaseOnAnswer,  // that try failed: given up when the adapter answers still
            AwaitIdentity,    // a new connection: goes out once the adapter proves the same
            Queued,           // on its way out
        };
        const Row* row;  // the write-back it was cut from; row->partner names the report
        AdapterMark meantFor;
        int connection;  // the connection its Next belongs to
        Next next;
        bool retried;  // its one more try on that connection has been made
    };

    void writeVertical(const Row& row);
    void writeHorizontal(const Row& row);
    // The first report of a write-back: its failure is said, its success ends any keeping of it.
    SequenceStep draggedStep(const Row& row, bool clearOwnFlags, std::shared_ptr<bool> firstSent);
    // Holds these lines until the sequence ends, however it ends.
    void holdUntilFinished(Sequence& sequence, std::vector<Line> lines);
    // The line's report has reached the adapter after a hold: what was read back of it during
    // the hold is older than the value the adapter now holds.
    void readBackSuperseded(Line line);
    void reportFailure(std::string_view diagnostic);
    void reportSuccess();
    // Reports success once the sequence has ended with every report it sent gone out.
    void succeedWhenWhole(Sequence& sequence);
    // The partner of a write-back, after the report before it in the same write-back; `firstSent`
    // tells whether that one went out.
    SequenceStep partnerStep(const Row& row, bool gapBefore, std::shared_ptr<bool> firstSent);
    // A step that writes the report carrying `line`.
    // `partner`: the report goes out only while its lines are pending.
    SequenceStep reportStep(Line line, bool gapBefore, std::function<bool(bool sent)> onSent,
                            bool partner = false);
    std::string valuesOf(Line line) const;

    // The kept partner report that carries `line`, if any.
    static auto carrying(Line line);
    Kept* keptFor(Line line);
    const Kept* keptFor(Line line) const;
    // The partner's send failed after its dragged line went out, or while it was kept.
    void keep(const Row& row);
    // Sends a kept partner on its own, on the connection of now only.
    void sendKept(Kept& kept, bool gapBefore);
    // Gives a kept partner up: no longer held, its flags cleared, `why` on standard output.
    void giveUp(Line partner, const std::string& why);
    // Nothing of the report that carries `line` is kept any more.
    void forget(Line line);

    LimitLines lines_;
    PendingLines& pending_;
    ReportSender& sender_;
    StatusDisplay& status_;
    TakeArrived takeArrived_;
    // Per line: how many queued or running write-backs carry it.
    PerLine<int> holds_{};
    std::vector<Kept> kept_;
    // The adapter connected now, and how many connections there have been.
    AdapterMark adapter_;
    int connection_ = 0;
    bool ending_ = false;
};
