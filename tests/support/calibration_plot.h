#pragma once
// The calibration plot as the window builds it: the plot area, the six lines, the gear labels
// and the coupling, each line's moves handed to the coupling as the window's slots hand them.

#include <array>

#include "calibration/coupling.h"
#include "plot/gear_labels.h"
#include "plot/limit_line.h"
#include "plot/limit_lines.h"
#include "plot/plot_area.h"

// The gear labels' captions, as the window passes them.
inline constexpr std::array<const char*, 6> GEAR_LABELS{"1", "2", "3", "4", "5", "6/R"};

// Calls `handler` with the line whenever `signal` of one of the lines fires, directly, as the
// window's slots are called: before the move or drag end that notified returns.
template <class Handler>
void onEachLine(const LimitLines& lines, void (LimitLine::*signal)(LimitLine*), Handler handler) {
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        QObject::connect(
            lines[definition.line], signal, lines[definition.line],
            [handler, line = definition.line] { handler(line); }, Qt::DirectConnection);
}

struct CalibrationPlot {
    PlotArea plot;
    LimitLines lines = createLimitLines(&plot);
    GearLabels labels{&plot, lines, GEAR_LABELS};
    PendingLines pending;
    Coupling coupling{lines, labels, pending};

    CalibrationPlot() {
        onEachLine(lines, &LimitLine::positionChanged,
                   [this](Line line) { coupling.lineMoved(line); });
    }
};
