#include "live_view.h"

#include <string>

#include "adapter/adapter_link.h"
#include "adapter/diagnostics.h"
#include "adapter/line_reports.h"
#include "coupling.h"
#include "plot/limit_line.h"
#include "read_back_refusals.h"
#include "write_back.h"

LiveView::LiveView(AdapterLink& link, PositionHistory& history, Trace& trace, Marker& marker,
                   Indicators& indicators, const LimitLines& lines, const WriteBack& writeBack,
                   ReadBackRefusals& refusals)
    : link_(link),
      history_(history),
      trace_(trace),
      marker_(marker),
      indicators_(indicators),
      lines_(lines),
      writeBack_(writeBack),
      refusals_(refusals) {}

void LiveView::tick() {
    link_.handleQueuedReports();
    const AdapterState& state = link_.state();
    history_.append(state.AXISX, state.AXISY);
    const bool markerMoved = marker_.moveTo(state.AXISX, state.AXISY);
    indicators_.showGear(state.currentGear);
    indicators_.showButtonsAndHat(state.reportBuffer6, state.reportBuffer7);
    applyReadBackValues();
    repaint(markerMoved);
}

void LiveView::clearTrace() {
    history_.clear();
    repaint(false);
}

// Moves the lines to the values the adapter reported, through the same positioning operation a
// drag uses, so the coupling keeps the gaps and marks pushed lines; nothing is written back.
// The order gear-up, gear-down, left, right decides where pushed lines end up.
void LiveView::applyReadBackValues() {
    const LinePositions values = readBackPositions(link_.state());
    if (takeArrived(Line::GearUp)) {
        moveToReadBack(Line::GearUp, values);
        moveToReadBack(Line::GearDown, values);
    }
    if (takeArrived(Line::Left)) moveToReadBack(Line::Left, values);
    if (takeArrived(Line::Right)) moveToReadBack(Line::Right, values);
    if (takeArrived(Line::SeqUp)) applySequentialValues(values);
}

bool LiveView::takeArrived(Line line) {
    return link_.takeArrived(reportOf(line).arrived);
}

// A value outside the line's bounds is no position (an adapter that was never calibrated answers
// 0 or 65535): moving the line there would clamp it to its bound and push its neighbour, and the
// next drag would write both.
void LiveView::moveToReadBack(Line line, const LinePositions& values) {
    const LineDefinition& definition = definitionOf(line);
    const std::uint16_t value = values[line];
    if (value < definition.minimum || value > definition.maximum) {
        writeDiagnosticLine(std::string(definition.name) + " line read back as " +
                            std::to_string(value) + " is outside " +
                            std::to_string(definition.minimum) + ".." +
                            std::to_string(definition.maximum) + "; left where it is");
        refusals_.refuse(line, {ReadBackRefusal::Why::OutsideBounds, value, definition.minimum,
                                definition.maximum});
        return;
    }
    refusals_.take(line);
    moveUnlessHeld(line, value);
}

void LiveView::moveUnlessHeld(Line line, double position) {
    if (!writeBack_.holds(line)) lines_[line]->setPosition(position);
}

// The sequential values apply only where they move neither gear line: both between the gear
// lines, at least the coupling's gap from each gear line and from each other. An adapter whose
// sequential lines were never set reports 0 and 0, which would otherwise push the gear-down line
// to the bottom, and the next drag would write that over a good value. Refused values stay
// unapplied, and are reported once.
void LiveView::applySequentialValues(const LinePositions& values) {
    const double gearDown = lines_[Line::GearDown]->position();
    const double gearUp = lines_[Line::GearUp]->position();
    const bool fits = gearDown + MIN_LINE_GAP <= values.seqDown &&
                      values.seqDown + MIN_LINE_GAP <= values.seqUp &&
                      values.seqUp + MIN_LINE_GAP <= gearUp;
    if (!fits) {
        const LinePositions& reported = link_.state().plotValues;
        writeDiagnosticLine("sequential lines read back as " + std::to_string(reported.seqDown) +
                            " and " + std::to_string(reported.seqUp) +
                            " do not fit between the gear lines; left where they are");
        for (const Line line : {Line::SeqDown, Line::SeqUp})
            refusals_.refuse(line, {ReadBackRefusal::Why::SequentialMisfit, reported[line],
                                    reported.seqDown, reported.seqUp});
        return;
    }
    refusals_.take(Line::SeqDown);
    refusals_.take(Line::SeqUp);
    // The line that moves away from the other goes first, so that neither pushes the other.
    if (values.seqDown < lines_[Line::SeqDown]->position()) {
        moveUnlessHeld(Line::SeqDown, values.seqDown);
        moveUnlessHeld(Line::SeqUp, values.seqUp);
    } else {
        moveUnlessHeld(Line::SeqUp, values.seqUp);
        moveUnlessHeld(Line::SeqDown, values.seqDown);
    }
}

// Repaints only what changed: the new part of the trace and the marker's old and new places. A
// resting stick costs no painting at all.
void LiveView::repaint(bool markerMoved) {
    trace_.catchUp();
    if (markerMoved) marker_.repaint();
}
