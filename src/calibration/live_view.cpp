#include "live_view.h"

#include <algorithm>

#include "limit_line.h"

LiveView::LiveView(AdapterState& state, PositionHistory& history, Trace& trace, Marker& marker,
                   Indicators& indicators, const LimitLines& lines)
    : state_(state),
      history_(history),
      trace_(trace),
      marker_(marker),
      indicators_(indicators),
      lines_(lines) {}

void LiveView::DVPupdate_plot_data() {
    history_.append(state_.AXISX, state_.AXISY);
    const bool markerMoved = marker_.moveTo(state_.AXISX, state_.AXISY);
    indicators_.showGear(state_.currentGear);
    indicators_.showButtonsAndHat(state_.reportBuffer6, state_.reportBuffer7);
    applyReadBackValues();
    repaint(markerMoved);
}

void LiveView::DVPclearDVPplot() {
    history_.clear();
    repaint(false);
}

// Moves the lines to the values the adapter reported, through the same positioning operation a
// drag uses, so the coupling keeps the gaps and marks pushed lines; nothing is written back.
// The order gear-up, gear-down, left, right decides where pushed lines end up.
void LiveView::applyReadBackValues() {
    const auto& values = state_.plotValues;
    if (state_.plotChanged & PLOT_GEAR_LINES) {
        state_.plotChanged &= ~PLOT_GEAR_LINES;
        lines_.yLimitGearUp->setPosition(values[0]);
        lines_.yLimitGearDown->setPosition(values[1]);
    }
    if (state_.plotChanged & PLOT_X_LINE_1) {
        state_.plotChanged &= ~PLOT_X_LINE_1;
        lines_.xLimit1->setPosition(values[2]);
    }
    if (state_.plotChanged & PLOT_X_LINE_2) {
        state_.plotChanged &= ~PLOT_X_LINE_2;
        lines_.xLimit2->setPosition(values[3]);
    }
    // The reply does not say which value is which sequential line; the upper line is the larger.
    if (state_.plotChanged & PLOT_SEQ_LINES) {
        state_.plotChanged &= ~PLOT_SEQ_LINES;
        lines_.yLimitSeqUp->setPosition(std::max(values[4], values[5]));
        lines_.yLimitSeqDown->setPosition(std::min(values[4], values[5]));
    }
}

// Redraws only the layers whose content changed; a resting stick with no adapter costs no
// painting at all.
void LiveView::repaint(bool markerMoved) {
    if (trace_.needsRepaint()) trace_.layer()->replot();
    if (markerMoved) marker_.layer()->replot();
}
