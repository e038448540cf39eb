#pragma once
// The calibration plot as the window builds it: the plot area, the six lines, the gear labels
// and the coupling, wired through the same helper the window uses.

#include "app/texts.h"
#include "calibration/coupling.h"
#include "calibration/gear_labels.h"
#include "calibration/limit_line.h"
#include "calibration/limit_lines.h"
#include "calibration/line_wiring.h"
#include "calibration/plot_area.h"

using LineOf = LimitLine* LimitLines::*;

struct CalibrationPlot {
    PlotArea plot;
    LimitLines lines = createLimitLines(&plot);
    GearLabels labels{&plot, lines, texts::gears_plot_labels};
    Coupling coupling{lines, labels};

    CalibrationPlot() { connectPositionHandlers(lines, &coupling); }
};
