#pragma once
// The calibration plot as the window builds it: the plot area, the six lines, the gear labels
// and the coupling, wired through the same helper the window uses.

#include <array>

#include "calibration/coupling.h"
#include "plot/gear_labels.h"
#include "plot/limit_line.h"
#include "plot/limit_lines.h"
#include "plot/line_wiring.h"
#include "plot/plot_area.h"

using LineOf = LimitLine* LimitLines::*;

// The gear labels' captions, as the window passes them.
inline constexpr std::array<const char*, 6> GEAR_LABELS{"1", "2", "3", "4", "5", "6/R"};

struct CalibrationPlot {
    PlotArea plot;
    LimitLines lines = createLimitLines(&plot);
    GearLabels labels{&plot, lines, GEAR_LABELS};
    PendingLines pending;
    Coupling coupling{lines, labels, pending};

    CalibrationPlot() { connectPositionHandlers(lines, &coupling); }
};
