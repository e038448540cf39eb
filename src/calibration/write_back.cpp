#include "write_back.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "adapter/diagnostics.h"
#include "adapter/line_reports.h"
#include "adapter/report_sender.h"
#include "adapter/status_display.h"
#include "plot/limit_line.h"

// The partner report is the other report of the dragged line's group, named by a line it carries.
struct WriteBack::Row {
    Line dragged;
    // Said on a failure of the dragged line's report; empty: the status text alone.
    std::string_view failure;
    Line partner;
    std::string_view partnerFailure;
};

namespace {

using Row = WriteBack::Row;

// clang-format off
constexpr std::array<Row, LINE_COUNT> ROWS{{
    // dragged       on its failure             partner       on its failure
    {Line::Left,     "cannot send data x1",     Line::Right,  "cannot send data x2"},
    {Line::Right,    "cannot send data x2",     Line::Left,   "cannot send data x1"},
    {Line::GearUp,   "",                        Line::SeqUp,  "cannot send seq"},
    {Line::GearDown, "",                        Line::SeqUp,  "cannot send data seq"},
    {Line::SeqUp,    "cannot send seq up data", Line::GearUp, "cannot send gears"},
    {Line::SeqDown,  "cannot send seq up data", Line::GearUp, "cannot send gears"},
}};
// clang-format on

const Row& rowFor(Line dragged) {
    return *std::ranges::find(ROWS, dragged, &Row::dragged);
}

// The vertical lines travel one per report; their write-back keeps the report gap between them.
bool isVertical(Line line) {
    return std::ranges::find(VERTICAL_CHAIN, line) != VERTICAL_CHAIN.end();
}

// The lines that go out with `line`, itself included.
std::span<const Line> reportLines(Line line) {
    return reportOf(line).carried();
}

constexpr std::span<const Line> NO_LINES;

std::vector<Line> joined(std::span<const Line> first, std::span<const Line> second) {
    std::vector<Line> lines(first.begin(), first.end());
    lines.insert(lines.end(), second.begin(), second.end());
    return lines;
}

constexpr std::string_view BLANK_LINE = " ";

// What standard output calls a partner report: "data x2", "data seq", "data gears", after the
// last word of its failure text.
std::string dataName(std::string_view failure) {
    return "data " + std::string(failure.substr(failure.rfind(' ') + 1));
}
std::string keptLine(std::string_view failure) {
    return dataName(failure) + " kept: written again when the adapter is back";
}
std::string writtenAgainLine(std::string_view failure) {
    return dataName(failure) + " written again";
}
std::string notWrittenLine(const std::string& values) {
    return "not written before closing: " + values;
}

}  // namespace

WriteBack::WriteBack(const LimitLines& lines, PendingLines& pending, ReportSender& sender,
                     StatusDisplay& status, TakeArrived takeArrived)
    : lines_(lines),
      pending_(pending),
      sender_(sender),
      status_(status),
      takeArrived_(std::move(takeArrived)) {}

void WriteBack::lineReleased(Line dragged) {
    const Row& row = rowFor(dragged);
    if (isVertical(dragged))
        writeVertical(row);
    else
        writeHorizontal(row);
}

// "left 300", "gear-up 700, gear-down 300": the values a report carries.
std::string WriteBack::valuesOf(Line line) const {
    const LinePositions positions = positionsOf(lines_);
    std::string values;
    for (const Line carried : reportLines(line)) {
        if (!values.empty()) values += ", ";
        values +=
            std::string(definitionOf(carried).name) + ' ' + std::to_string(positions[carried]);
    }
    return values;
}

// Built from the lines' positions as they stand when the step runs. A step given up at close
// names what the user set and the adapter never got: the dragged line's report always, a
// partner's only when it was to go out.
SequenceStep WriteBack::reportStep(Line line, bool gapBefore, std::function<bool(bool sent)> onSent,
                                   bool partner) {
    return SequenceStep{
        gapBefore,
        [this, &report = reportOf(line)] { return lineWrite(report, positionsOf(lines_)); },
        std::move(onSent),
        {},
        [this, line, partner] {
            if (partner && !pending_.any(reportLines(line)) && keptFor(line) == nullptr) return;
            writeDiagnosticLine(notWrittenLine(valuesOf(line)));
            forget(line);
        }};
}

// The dragged line's report went out: the adapter holds it now, whatever was kept of it before.
// The partner test is made right after it, whatever its outcome.
SequenceStep WriteBack::draggedStep(const Row& row, bool clearOwnFlags,
                                    std::shared_ptr<bool> firstSent) {
    return reportStep(row.dragged, false, [this, &row, clearOwnFlags, firstSent](bool sent) {
        *firstSent = sent;
        if (sent)
            forget(row.dragged);
        else
            reportFailure(row.failure);
        if (clearOwnFlags) pending_.clear(reportLines(row.dragged));
        return pending_.any(reportLines(row.partner));
    });
}

// The partner report waits one report gap, failed first report or not.
void WriteBack::writeVertical(const Row& row) {
    const auto firstSent = std::make_shared<bool>(false);
    const std::span<const Line> partner = reportLines(row.partner);
    Sequence sequence;
    sequence.steps.push_back(draggedStep(row, true, firstSent));
    sequence.steps.push_back(partnerStep(row, true, firstSent));
    sequence.onFinished = [] { writeDiagnosticLine(BLANK_LINE); };
    holdUntilFinished(sequence,
                      joined(reportLines(row.dragged), pending_.any(partner) ? partner : NO_LINES));
    succeedWhenWhole(sequence);
    sender_.run(std::move(sequence));
}

// Only the partner report's flags are cleared; the dragged line's own report keeps its flags
// for the next drag end of the other report's lines. The partner follows at once.
void WriteBack::writeHorizontal(const Row& row) {
    const auto firstSent = std::make_shared<bool>(false);
    const std::span<const Line> partner = reportLines(row.partner);
    Sequence sequence;
    sequence.steps.push_back(draggedStep(row, false, firstSent));
    sequence.steps.push_back(partnerStep(row, false, firstSent));
    holdUntilFinished(sequence,
                      joined(reportLines(row.dragged), pending_.any(partner) ? partner : NO_LINES));
    succeedWhenWhole(sequence);
    sender_.run(std::move(sequence));
}

// A partner that does not go out after its line did stays pending and held: the adapter has the
// dragged line's new value and the partner's old one, which the coupling forbids.
SequenceStep WriteBack::partnerStep(const Row& row, bool gapBefore,
                                    std::shared_ptr<bool> firstSent) {
    return reportStep(
        row.partner, gapBefore,
        [this, &row, firstSent](bool sent) {
            const bool wasKept = keptFor(row.partner) != nullptr;
            if (sent) {
                if (wasKept && !*firstSent)
                    writeDiagnosticLine(writtenAgainLine(row.partnerFailure));
                forget(row.partner);
                if (wasKept) readBackSuperseded(row.partner);
                pending_.clear(reportLines(row.partner));
                return true;
            }
            reportFailure(row.partnerFailure);
            if (*firstSent || wasKept)
                keep(row);
            else
                pending_.clear(reportLines(row.partner));
            return true;
        },
        true);
}

// Whether a kept partner is the report that carries `line`.
auto WriteBack::carrying(Line line) {
    return [report = &reportOf(line)](const Kept& kept) {
        return &reportOf(kept.row->partner) == report;
    };
}

WriteBack::Kept* WriteBack::keptFor(Line line) {
    const auto found = std::ranges::find_if(kept_, carrying(line));
    return found == kept_.end() ? nullptr : &*found;
}

const WriteBack::Kept* WriteBack::keptFor(Line line) const {
    const auto found = std::ranges::find_if(kept_, carrying(line));
    return found == kept_.end() ? nullptr : &*found;
}

// A first failure keeps the partner for the adapter connected now. A failed second try on the
// connection it was cut on is given up once the adapter shows it still answers; a failure after
// a new connection starts the tries on that connection afresh.
void WriteBack::keep(const Row& row) {
    Kept* kept = keptFor(row.partner);
    if (kept == nullptr) {
        writeDiagnosticLine(keptLine(row.partnerFailure));
        kept_.push_back({&row, adapter_, connection_, Kept::Next::RetryOnAnswer, false});
        return;
    }
    if (kept->retried && kept->connection == connection_) {
        kept->next = Kept::Next::ReleaseOnAnswer;
        return;
    }
    *kept = {&row, kept->meantFor, connection_, Kept::Next::RetryOnAnswer, false};
}

// The step goes out only while the connection it was queued on lasts; one that did not is kept
// for the adapter's identity on the next.
void WriteBack::sendKept(Kept& kept, bool gapBefore) {
    const Row& row = *kept.row;
    kept.next = Kept::Next::Queued;
    kept.connection = connection_;
    Sequence sequence;
    SequenceStep step = partnerStep(row, gapBefore, std::make_shared<bool>(false));
    step.stillWanted = [this, connection = connection_] { return connection == connection_; };
    sequence.steps.push_back(std::move(step));
    sequence.onFinished = [this, partner = row.partner] {
        Kept* unsent = keptFor(partner);
        if (unsent != nullptr && unsent->next == Kept::Next::Queued)
            unsent->next = Kept::Next::AwaitIdentity;
    };
    succeedWhenWhole(sequence);
    sender_.run(std::move(sequence));
}

void WriteBack::giveUp(Line partner, const std::string& why) {
    writeDiagnosticLine(why);
    pending_.clear(reportLines(partner));
    forget(partner);
}

void WriteBack::forget(Line line) {
    std::erase_if(kept_, carrying(line));
}

void WriteBack::adapterConnected(const DeviceInfo& adapter) {
    ++connection_;
    adapter_ = AdapterMark::of(adapter);
    for (Kept& kept : kept_)
        if (kept.next != Kept::Next::Queued) kept.next = Kept::Next::AwaitIdentity;
}

// A kept partner goes out only to the adapter it was meant for; to another unit it would change
// a calibration that has nothing to do with it.
void WriteBack::identityReported(protocol::AdapterIdentity identity) {
    adapter_.identity = identity;
    if (ending_) return;
    std::vector<Line> waiting;
    for (const Kept& kept : kept_)
        if (kept.next == Kept::Next::AwaitIdentity) waiting.push_back(kept.row->partner);
    // Each one's send may end, and change the kept ones, before the next is looked at.
    for (const Line partner : waiting) {
        Kept* kept = keptFor(partner);
        if (kept == nullptr || kept->next != Kept::Next::AwaitIdentity) continue;
        if (kept->meantFor.isSameAdapterAs(adapter_)) {
            kept->retried = false;
            sendKept(*kept, false);
        } else {
            giveUp(partner, dataName(kept->row->partnerFailure) + " dropped: " + valuesOf(partner) +
                                " was meant for " + kept->meantFor.described() + ", not for " +
                                adapter_.described());
        }
    }
}

void WriteBack::adapterAnswered() {
    if (ending_ || kept_.empty()) return;
    std::vector<Line> answered;
    for (const Kept& kept : kept_)
        if (kept.connection == connection_ &&
            (kept.next == Kept::Next::RetryOnAnswer || kept.next == Kept::Next::ReleaseOnAnswer))
            answered.push_back(kept.row->partner);
    for (const Line partner : answered) {
        Kept* kept = keptFor(partner);
        if (kept == nullptr) continue;
        if (kept->next == Kept::Next::ReleaseOnAnswer) {
            giveUp(partner, dataName(kept->row->partnerFailure) +
                                " not written on a second try either: " + valuesOf(partner) +
                                " is no longer kept");
        } else if (kept->next == Kept::Next::RetryOnAnswer) {
            kept->retried = true;
            sendKept(*kept, true);
        }
    }
}

// A kept partner on its way out is named by its step if the close gives it up.
void WriteBack::programEnds() {
    if (std::exchange(ending_, true)) return;
    for (const Kept& kept : kept_)
        if (kept.next != Kept::Next::Queued)
            writeDiagnosticLine(notWrittenLine(valuesOf(kept.row->partner)));
}

void WriteBack::reportFailure(std::string_view diagnostic) {
    if (!diagnostic.empty()) writeDiagnosticLine(diagnostic);
    status_.showMessage(StatusMessage::LimitsNotSent);
    status_.setColour(StatusColour::Red);
}

// A write-back whose every report went out takes a failure's text back, when nothing else has
// replaced it meanwhile.
void WriteBack::reportSuccess() {
    if (!status_.showsMessage(StatusMessage::LimitsNotSent)) return;
    status_.showStatusEntry(STATUS_CONNECTED);
    status_.setColour(StatusColour::Green);
}

void WriteBack::succeedWhenWhole(Sequence& sequence) {
    struct Outcome {
        bool sent = false;
        bool failed = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    for (SequenceStep& step : sequence.steps)
        step.onSent = [inner = std::move(step.onSent), outcome](bool sent) {
            (sent ? outcome->sent : outcome->failed) = true;
            return inner(sent);
        };
    sequence.thenOnFinished([this, outcome] {
        if (outcome->sent && !outcome->failed) reportSuccess();
    });
}

bool WriteBack::holds(Line line) const {
    return keptFor(line) != nullptr || holds_[line] > 0;
}

// A read-back answered while the lines were held and not yet applied would otherwise be
// applied at the live view's next tick, moving the lines back to the values from before the
// drop.
void WriteBack::holdUntilFinished(Sequence& sequence, std::vector<Line> lines) {
    for (Line line : lines) ++holds_[line];
    sequence.thenOnFinished([this, lines = std::move(lines)] {
        for (Line line : lines)
            if (--holds_[line] == 0 && keptFor(line) == nullptr) readBackSuperseded(line);
    });
}

void WriteBack::readBackSuperseded(Line line) {
    if (takeArrived_) takeArrived_(reportOf(line).arrived);
}
