#include "write_back.h"

#include <string_view>

#include "adapter/diagnostics.h"
#include "adapter/line_reports.h"
#include "adapter/report_sender.h"
#include "adapter/status_display.h"
#include "plot/limit_line.h"

namespace {

using P = LinePositions;

// A step that writes the report carrying `line`, built from the lines' positions as they stand
// when the step runs.
SequenceStep reportStep(const LimitLines& lines, LineMember line, bool gapBefore,
                        std::function<bool(bool sent)> onSent) {
    return SequenceStep{
        gapBefore,
        [&lines, &report = reportCarrying(line)] { return lineWrite(report, positionsOf(lines)); },
        std::move(onSent)};
}

}  // namespace

// Each report is named by a line it carries; the first is the one that carries the dragged line.
struct WriteBack::VerticalRow {
    LineMember first;
    std::uint8_t ownFlag;
    std::string_view firstFailure;
    std::uint8_t partnerFlag;
    LineMember partner;
    std::string_view partnerFailure;
};

struct WriteBack::HorizontalRow {
    LineMember first;
    std::uint8_t firstLines;
    std::string_view firstFailure;  // empty: the status text alone
    std::uint8_t partnerFlags;
    LineMember partner;
    std::string_view partnerFailure;
};

namespace {

using VerticalRow = WriteBack::VerticalRow;
using HorizontalRow = WriteBack::HorizontalRow;

// clang-format off
//                                 first      own flag          on its failure         partner when      partner    on its failure
constexpr VerticalRow X_LINE_1_ROW{&P::left,  PENDING_X_LINE_1, "cannot send data x1", PENDING_X_LINE_2, &P::right, "cannot send data x2"};
constexpr VerticalRow X_LINE_2_ROW{&P::right, PENDING_X_LINE_2, "cannot send data x2", PENDING_X_LINE_1, &P::left,  "cannot send data x1"};

constexpr std::uint8_t GEAR_LINES = PENDING_GEAR_DOWN | PENDING_GEAR_UP;
constexpr std::uint8_t SEQ_LINES = PENDING_SEQ_DOWN | PENDING_SEQ_UP;

//                                    first        lines it carries  on its failure             partner when  partner      on its failure
constexpr HorizontalRow GEAR_UP_ROW  {&P::gearUp,  GEAR_LINES,       "",                        SEQ_LINES,    &P::seqUp,   "cannot send seq"};
constexpr HorizontalRow GEAR_DOWN_ROW{&P::gearDown,GEAR_LINES,       "",                        SEQ_LINES,    &P::seqUp,   "cannot send data seq"};
constexpr HorizontalRow SEQ_ROW      {&P::seqUp,   SEQ_LINES,        "cannot send seq up data", GEAR_LINES,   &P::gearUp,  "cannot send gears"};
// clang-format on

constexpr std::string_view BLANK_LINE = " ";

}  // namespace

WriteBack::WriteBack(const LimitLines& lines, PendingLines& pending, ReportSender& sender,
                     StatusDisplay& status)
    : lines_(lines), pending_(pending), sender_(sender), status_(status) {}

void WriteBack::xLimit1Release(LimitLine*) {
    writeVertical(X_LINE_1_ROW);
}
void WriteBack::xLimit2Release(LimitLine*) {
    writeVertical(X_LINE_2_ROW);
}
void WriteBack::yLimitGearUpRelease(LimitLine*) {
    writeHorizontal(GEAR_UP_ROW);
}
void WriteBack::yLimitGearDownRelease(LimitLine*) {
    writeHorizontal(GEAR_DOWN_ROW);
}
void WriteBack::yLimitSeqUpRelease(LimitLine*) {
    writeHorizontal(SEQ_ROW);
}
void WriteBack::yLimitSeqDownRelease(LimitLine*) {
    writeHorizontal(SEQ_ROW);
}

// The partner test is made right after the first report, whatever its outcome; the partner
// report waits one report gap, failed first report or not.
void WriteBack::writeVertical(const VerticalRow& row) {
    Sequence sequence;
    sequence.steps.push_back(reportStep(lines_, row.first, false, [this, row](bool sent) {
        if (!sent) writeDiagnosticLine(row.firstFailure);
        pending_.clear(row.ownFlag);
        return pending_.any(row.partnerFlag);
    }));
    sequence.steps.push_back(reportStep(lines_, row.partner, true, [this, row](bool sent) {
        if (!sent) writeDiagnosticLine(row.partnerFailure);
        pending_.clear(row.partnerFlag);
        return true;
    }));
    sequence.onFinished = [] { writeDiagnosticLine(BLANK_LINE); };
    holdUntilFinished(
        sequence, static_cast<std::uint8_t>(row.ownFlag |
                                            (pending_.any(row.partnerFlag) ? row.partnerFlag : 0)));
    sender_.run(std::move(sequence));
}

// Only the partner report's flags are cleared; the dragged line's own group keeps its flags
// for the next drag end of the other pair.
void WriteBack::writeHorizontal(const HorizontalRow& row) {
    const auto reportFailure = [this](std::string_view diagnostic) {
        if (!diagnostic.empty()) writeDiagnosticLine(diagnostic);
        status_.showMessage(StatusMessage::LimitsNotSent);
    };
    Sequence sequence;
    sequence.steps.push_back(
        reportStep(lines_, row.first, false, [this, row, reportFailure](bool sent) {
            if (!sent) reportFailure(row.firstFailure);
            return pending_.any(row.partnerFlags);
        }));
    sequence.steps.push_back(
        reportStep(lines_, row.partner, false, [this, row, reportFailure](bool sent) {
            if (!sent) reportFailure(row.partnerFailure);
            pending_.clear(row.partnerFlags);
            return true;
        }));
    holdUntilFinished(
        sequence, static_cast<std::uint8_t>(
                      row.firstLines | (pending_.any(row.partnerFlags) ? row.partnerFlags : 0)));
    sender_.run(std::move(sequence));
}

bool WriteBack::holds(std::uint8_t lineFlag) const {
    for (std::size_t bit = 0; bit < holds_.size(); ++bit)
        if ((lineFlag >> bit & 1U) != 0 && holds_[bit] > 0) return true;
    return false;
}

void WriteBack::holdUntilFinished(Sequence& sequence, std::uint8_t lineFlags) {
    const auto adjust = [this, lineFlags](int by) {
        for (std::size_t bit = 0; bit < holds_.size(); ++bit)
            if ((lineFlags >> bit & 1U) != 0) holds_[bit] += by;
    };
    adjust(+1);
    sequence.onFinished = [adjust, finished = std::move(sequence.onFinished)] {
        adjust(-1);
        if (finished) finished();
    };
}
