#pragma once
// Suggested limit lines, drawn dashed over the calibration plot beside the limit lines that show
// what the adapter stores: the user sees both before choosing to write the suggestion. They cannot
// be grabbed; they lie on the items' layer, under the limit lines, and belong to the plot, which
// may go first when the window closes. GUI thread only.

#include <optional>

#include "shifter/line_positions.h"

class PlotArea;
class QCPItemStraightLine;

class SuggestedLines {
public:
    explicit SuggestedLines(PlotArea* plot);
    SuggestedLines(const SuggestedLines&) = delete;
    SuggestedLines& operator=(const SuggestedLines&) = delete;

    // Shows each line that has a position, at it; hides the others.
    void show(const PerLine<std::optional<double>>& positions);
    void hide();
    // Where a line is shown; none while it is hidden.
    std::optional<double> shownAt(Line line) const;

private:
    PlotArea* plot_;
    PerLine<QCPItemStraightLine*> lines_{};
};
