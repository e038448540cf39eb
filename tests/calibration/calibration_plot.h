#pragma once
// The calibration plot as the window builds it: the plot area, the six lines, the gear labels
// and the coupling, wired through the same helper the window uses.

#include "app/texts.h"
#include "calibration/coupling.h"
#include "plot/gear_labels.h"
#include "plot/limit_line.h"
#include "plot/limit_lines.h"
#include "plot/line_wiring.h"
#include "plot/plot_area.h"

using LineOf = LimitLine* LimitLines::*;

struct CalibrationPlot {
    PlotArea plot;
    LimitLines lines = createLimitLines(&plot);
    GearLabels labels{&plot, lines, texts::gears_plot_labels};
    PendingLines pending;
    Coupling coupling{lines, labels, pending};

    CalibrationPlot() { connectPositionHandlers(lines, &coupling); }
};
