#include "write_back.h"

#include <string_view>

#include "adapter/diagnostics.h"
#include "adapter/report_sender.h"
#include "adapter/status_display.h"
#include "coupling.h"
#include "limit_line.h"

namespace {

using protocol::OutputReport;

// Each report is built from the positions as they stand when its step runs.
using ReportOf = OutputReport (*)(const LimitLines&);

OutputReport xLine1Of(const LimitLines& lines) {
    return protocol::xLine1Report(lines.xLimit1->position());
}
OutputReport xLine2Of(const LimitLines& lines) {
    return protocol::xLine2Report(lines.xLimit2->position());
}
OutputReport gearLinesOf(const LimitLines& lines) {
    return protocol::gearLinesReport(lines.yLimitGearUp->position(),
                                     lines.yLimitGearDown->position());
}
OutputReport seqLinesOf(const LimitLines& lines) {
    return protocol::seqLinesReport(lines.yLimitSeqDown->position(), lines.yLimitSeqUp->position());
}

SequenceStep reportStep(const LimitLines& lines, ReportOf report, bool gapBefore,
                        std::function<bool(bool sent)> onSent) {
    return SequenceStep{gapBefore, [&lines, report] { return report(lines); }, std::move(onSent)};
}

}  // namespace

struct WriteBack::VerticalRow {
    ReportOf first;
    std::uint8_t ownFlag;
    std::string_view firstFailure;
    std::uint8_t partnerFlag;
    ReportOf partner;
    std::string_view partnerFailure;
};

struct WriteBack::HorizontalRow {
    ReportOf first;
    std::string_view firstFailure;  // empty: the status text alone
    std::uint8_t partnerFlags;
    ReportOf partner;
    std::string_view partnerFailure;
};

namespace {

using VerticalRow = WriteBack::VerticalRow;
using HorizontalRow = WriteBack::HorizontalRow;

// clang-format off
//                                 first        own flag          on its failure         partner when      partner      on its failure
constexpr VerticalRow X_LINE_1_ROW{xLine1Of,    PENDING_X_LINE_1, "cannot send data x1", PENDING_X_LINE_2, xLine2Of,    "cannot send data x2"};
constexpr VerticalRow X_LINE_2_ROW{xLine2Of,    PENDING_X_LINE_2, "cannot send data x2", PENDING_X_LINE_1, xLine1Of,    "cannot send data x1"};

//                                    first        on its failure             partner when                          partner      on its failure
constexpr HorizontalRow GEAR_UP_ROW  {gearLinesOf, "",                        PENDING_SEQ_DOWN | PENDING_SEQ_UP,    seqLinesOf,  "cannot send seq"};
constexpr HorizontalRow GEAR_DOWN_ROW{gearLinesOf, "",                        PENDING_SEQ_DOWN | PENDING_SEQ_UP,    seqLinesOf,  "cannot send data seq"};
constexpr HorizontalRow SEQ_ROW      {seqLinesOf,  "cannot send seq up data", PENDING_GEAR_DOWN | PENDING_GEAR_UP,  gearLinesOf, "cannot send gears"};
// clang-format on

constexpr std::string_view BLANK_LINE = " ";

}  // namespace

WriteBack::WriteBack(const LimitLines& lines, Coupling& coupling, ReportSender& sender,
                     StatusDisplay& status)
    : lines_(lines), coupling_(coupling), sender_(sender), status_(status) {}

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
        clear(row.ownFlag);
        return pending(row.partnerFlag);
    }));
    sequence.steps.push_back(reportStep(lines_, row.partner, true, [this, row](bool sent) {
        if (!sent) writeDiagnosticLine(row.partnerFailure);
        clear(row.partnerFlag);
        return true;
    }));
    sequence.onFinished = [] { writeDiagnosticLine(BLANK_LINE); };
    sender_.run(std::move(sequence));
}

// Only the partner report's flags are cleared; the dragged line's own group keeps its flags
// for the next drag end of the other pair.
void WriteBack::writeHorizontal(const HorizontalRow& row) {
    const auto reportFailure = [this](std::string_view diagnostic) {
        if (!diagnostic.empty()) writeDiagnosticLine(diagnostic);
        status_.showMessage(QString::fromUtf8(SEND_FAILED_TEXT));
    };
    Sequence sequence;
    sequence.steps.push_back(
        reportStep(lines_, row.first, false, [this, row, reportFailure](bool sent) {
            if (!sent) reportFailure(row.firstFailure);
            return pending(row.partnerFlags);
        }));
    sequence.steps.push_back(
        reportStep(lines_, row.partner, false, [this, row, reportFailure](bool sent) {
            if (!sent) reportFailure(row.partnerFailure);
            clear(row.partnerFlags);
            return true;
        }));
    sender_.run(std::move(sequence));
}

bool WriteBack::pending(std::uint8_t flags) const {
    return (coupling_.lines_changed & flags) != 0;
}

void WriteBack::clear(std::uint8_t flags) {
    coupling_.lines_changed = static_cast<std::uint8_t>(coupling_.lines_changed & ~flags);
}
