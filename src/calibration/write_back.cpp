#include "write_back.h"

#include <string>
#include <string_view>
#include <utility>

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
    const auto firstSent = std::make_shared<bool>(false);
    Sequence sequence;
    sequence.steps.push_back(
        reportStep(lines_, row.first, false, [this, row, firstSent](bool sent) {
            *firstSent = sent;
            if (sent) {
                reportSuccess();
                cut_ = static_cast<std::uint8_t>(cut_ & ~row.ownFlag);
            } else {
                reportFailure(row.firstFailure);
            }
            pending_.clear(row.ownFlag);
            return pending_.any(row.partnerFlag);
        }));
    sequence.steps.push_back(partnerStep(row, true, firstSent));
    sequence.onFinished = [] { writeDiagnosticLine(BLANK_LINE); };
    holdUntilFinished(
        sequence, static_cast<std::uint8_t>(row.ownFlag |
                                            (pending_.any(row.partnerFlag) ? row.partnerFlag : 0)));
    sender_.run(std::move(sequence));
}

// A partner that does not go out after its line did stays pending and held: the adapter has the
// dragged line's new value and the partner's old one, which the coupling forbids.
SequenceStep WriteBack::partnerStep(const VerticalRow& row, bool gapBefore,
                                    std::shared_ptr<bool> firstSent) {
    return reportStep(lines_, row.partner, gapBefore, [this, row, firstSent](bool sent) {
        if (sent) {
            reportSuccess();
            if ((cut_ & row.partnerFlag) != 0 && !*firstSent)
                writeDiagnosticLine(writtenAgainLine(row.partnerFailure));
            cut_ = static_cast<std::uint8_t>(cut_ & ~row.partnerFlag);
            pending_.clear(row.partnerFlag);
            return true;
        }
        reportFailure(row.partnerFailure);
        if (*firstSent || (cut_ & row.partnerFlag) != 0) {
            if ((cut_ & row.partnerFlag) == 0) writeDiagnosticLine(keptLine(row.partnerFailure));
            cut_ = static_cast<std::uint8_t>(cut_ | row.partnerFlag);
        } else {
            pending_.clear(row.partnerFlag);
        }
        return true;
    });
}

void WriteBack::adapterConnected() {
    failureShown_ = false;
    for (const VerticalRow* row : {&X_LINE_2_ROW, &X_LINE_1_ROW}) {
        if ((cut_ & row->partnerFlag) == 0) continue;
        Sequence sequence;
        sequence.steps.push_back(partnerStep(*row, false, std::make_shared<bool>(false)));
        sender_.run(std::move(sequence));
    }
}

void WriteBack::reportFailure(std::string_view diagnostic) {
    if (!diagnostic.empty()) writeDiagnosticLine(diagnostic);
    status_.showMessage(StatusMessage::LimitsNotSent);
    status_.setColour(StatusColour::Red);
    failureShown_ = true;
}

// The first report that goes out after a failure takes the failure's text back.
void WriteBack::reportSuccess() {
    if (!std::exchange(failureShown_, false)) return;
    status_.showStatusEntry(STATUS_CONNECTED);
    status_.setColour(StatusColour::Green);
}

// Only the partner report's flags are cleared; the dragged line's own group keeps its flags
// for the next drag end of the other pair.
void WriteBack::writeHorizontal(const HorizontalRow& row) {
    Sequence sequence;
    sequence.steps.push_back(reportStep(lines_, row.first, false, [this, row](bool sent) {
        if (sent)
            reportSuccess();
        else
            reportFailure(row.firstFailure);
        return pending_.any(row.partnerFlags);
    }));
    sequence.steps.push_back(reportStep(lines_, row.partner, false, [this, row](bool sent) {
        if (sent)
            reportSuccess();
        else
            reportFailure(row.partnerFailure);
        pending_.clear(row.partnerFlags);
        return true;
    }));
    holdUntilFinished(
        sequence, static_cast<std::uint8_t>(
                      row.firstLines | (pending_.any(row.partnerFlags) ? row.partnerFlags : 0)));
    sender_.run(std::move(sequence));
}

bool WriteBack::holds(std::uint8_t lineFlag) const {
    if ((cut_ & lineFlag) != 0) return true;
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
