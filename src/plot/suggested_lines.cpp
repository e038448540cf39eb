/*
 * Creates one hidden dashed line per definition up front, then only moves, shows or hides them.
 * The plot's items themselves hold the state, so reading a position back asks the item, not a
 * separate copy.
 */
#include "suggested_lines.h"

#include <qcustomplot.h>

#include <algorithm>

#include "plot_area.h"

namespace {

constexpr QRgb SUGGESTED_ORANGE = qRgb(240, 120, 0);
constexpr int SUGGESTED_PEN_WIDTH = 3;

bool standsUpright(Line line) {
    return std::ranges::find(VERTICAL_CHAIN, line) != VERTICAL_CHAIN.end();
}

}  // namespace

SuggestedLines::SuggestedLines(PlotArea* plot) : plot_(plot) {
    QPen pen(QColor::fromRgb(SUGGESTED_ORANGE), SUGGESTED_PEN_WIDTH, Qt::DashLine);
    for (const LineDefinition& definition : LINE_DEFINITIONS) {
        auto* line = new QCPItemStraightLine(plot_);
        line->setLayer(PlotArea::ITEM_LAYER);
        line->setSelectable(false);
        line->setPen(pen);
        line->setVisible(false);
        lines_[definition.line] = line;
    }
}

void SuggestedLines::show(const PerLine<std::optional<double>>& positions) {
    for (const LineDefinition& definition : LINE_DEFINITIONS) {
        QCPItemStraightLine* line = lines_[definition.line];
        const std::optional<double> at = positions[definition.line];
        line->setVisible(at.has_value());
        // A hidden line keeps its old coordinates, which is why shownAt checks visibility before
        // reading them.
        if (!at) continue;
        if (standsUpright(definition.line)) {
            // The two points must differ to give the line a direction: an upright line at 300 runs
            // through (300, 1) and (300, 1023).
            line->point1->setCoords(*at, PlotArea::VIEW_MIN);
            line->point2->setCoords(*at, PlotArea::VIEW_MAX);
        } else {
            line->point1->setCoords(PlotArea::VIEW_MIN, *at);
            line->point2->setCoords(PlotArea::VIEW_MAX, *at);
        }
    }
    plot_->replotLayerSoon(plot_->layer(PlotArea::ITEM_LAYER));
}

void SuggestedLines::hide() {
    show({});
}

std::optional<double> SuggestedLines::shownAt(Line line) const {
    const QCPItemStraightLine* shown = lines_[line];
    if (!shown->visible()) return std::nullopt;
    // Both points share the coordinate that show set from the position, so the first one is
    // enough.
    return standsUpright(line) ? shown->point1->coords().x() : shown->point1->coords().y();
}
