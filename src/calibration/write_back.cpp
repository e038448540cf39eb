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

// What standard output says of a partner cut off, and of its later write; "x1" or "x2".
std::string keptLine(std::string_view failure) {
    return "data " + std::string(failure.substr(failure.rfind(' ') + 1)) +
           " kept: written again when the adapter is back";
}
std::string writtenAgainLine(std::string_view failure) {
    return "data " + std::string(failure.substr(failure.rfind(' ') + 1)) + " written again";
}

}  // namespace

WriteBack::WriteBack(const LimitLines& lines, PendingLines& pending, ReportSender& sender,
                     StatusDisplay& status)
    : lines_(lines), pending_(pending), sender_(sender), status_(status) {}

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
            if (partner && !pending_.any(reportLines(line)) && !cut_[line]) return;
            writeDiagnosticLine("not written before closing: " + valuesOf(line));
        }};
}

// The partner test is made right after the first report, whatever its outcome; the partner
// report waits one report gap, failed first report or not.
void WriteBack::writeVertical(const Row& row) {
    const auto firstSent = std::make_shared<bool>(false);
    const std::span<const Line> own = reportLines(row.dragged);
    const std::span<const Line> partner = reportLines(row.partner);
    Sequence sequence;
    sequence.steps.push_back(
        reportStep(row.dragged, false, [this, &row, own, partner, firstSent](bool sent) {
            *firstSent = sent;
            if (sent)
                cut_[row.dragged] = false;
            else
                reportFailure(row.failure);
            pending_.clear(own);
            return pending_.any(partner);
        }));
    sequence.steps.push_back(partnerStep(row, true, firstSent));
    sequence.onFinished = [] { writeDiagnosticLine(BLANK_LINE); };
    holdUntilFinished(sequence, joined(own, pending_.any(partner) ? partner : NO_LINES));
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
            bool& cut = cut_[row.partner];
            if (sent) {
                if (cut && !*firstSent) writeDiagnosticLine(writtenAgainLine(row.partnerFailure));
                cut = false;
                pending_.clear(reportLines(row.partner));
                return true;
            }
            reportFailure(row.partnerFailure);
            if (*firstSent || cut) {
                if (!cut) writeDiagnosticLine(keptLine(row.partnerFailure));
                cut = true;
            } else {
                pending_.clear(reportLines(row.partner));
            }
            return true;
        },
        true);
}

void WriteBack::adapterConnected() {
    for (const Line dragged : {Line::Right, Line::Left}) {
        const Row& row = rowFor(dragged);
        if (!cut_[row.partner]) continue;
        Sequence sequence;
        sequence.steps.push_back(partnerStep(row, false, std::make_shared<bool>(false)));
        succeedWhenWhole(sequence);
        sender_.run(std::move(sequence));
    }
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

// Only the partner report's flags are cleared; the dragged line's own report keeps its flags
// for the next drag end of the other report's lines.
void WriteBack::writeHorizontal(const Row& row) {
    const std::span<const Line> own = reportLines(row.dragged);
    const std::span<const Line> partner = reportLines(row.partner);
    Sequence sequence;
    sequence.steps.push_back(reportStep(row.dragged, false, [this, &row, partner](bool sent) {
        if (!sent) reportFailure(row.failure);
        return pending_.any(partner);
    }));
    sequence.steps.push_back(reportStep(
        row.partner, false,
        [this, &row, partner](bool sent) {
            if (!sent) reportFailure(row.partnerFailure);
            pending_.clear(partner);
            return true;
        },
        true));
    holdUntilFinished(sequence, joined(own, pending_.any(partner) ? partner : NO_LINES));
    succeedWhenWhole(sequence);
    sender_.run(std::move(sequence));
}

bool WriteBack::holds(Line line) const {
    return cut_[line] || holds_[line] > 0;
}

void WriteBack::holdUntilFinished(Sequence& sequence, std::vector<Line> lines) {
    const auto adjust = [this, lines = std::move(lines)](int by) {
        for (Line line : lines) holds_[line] += by;
    };
    adjust(+1);
    sequence.thenOnFinished([adjust] { adjust(-1); });
}
