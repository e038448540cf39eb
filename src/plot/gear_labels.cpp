/*
 * Places the gear labels from the current positions of the limit lines. Each label has a fixed
 * column and band in ZONES; reposition works out the middle of both, adds a small shift and asks
 * for one replot of the item layer. The lines are read anew at each call, so a caller has to call
 * reposition after moving one.
 */
#include "gear_labels.h"

#include <qcustomplot.h>

#include <cmath>

#include "limit_line.h"
#include "plot_area.h"

namespace {

enum class Column { Left, Middle, Right };
enum class Band { Upper, Lower };

struct Zone {
    Column column;
    Band band;
};

// Indexed by GearLabelId, so the order must match that enum.
constexpr std::array<Zone, GEAR_LABEL_COUNT> ZONES{{
    {Column::Left, Band::Upper},    // 1
    {Column::Left, Band::Lower},    // 2
    {Column::Middle, Band::Upper},  // 3
    {Column::Middle, Band::Lower},  // 4
    {Column::Right, Band::Upper},   // 5
    {Column::Right, Band::Lower},   // 6/R
}};

// Upper band first: the order in which the labels are placed.
constexpr std::array<GearLabelId, GEAR_LABEL_COUNT> PLACING_ORDER{TEXT1, TEXT3, TEXT5,
                                                                  TEXT2, TEXT4, TEXT6};

constexpr double PLOT_EDGE = 1024.0;
// The label's point is shifted from its zone's middle by these plot units.
constexpr double SHIFT_X = -5.0;
constexpr double SHIFT_Y = 15.0;
constexpr int FONT_PIXEL_SIZE = 50;

// Labels follow a line's integer part, the value the adapter stores.
double integerPart(const LimitLine* line) {
    return std::trunc(line->position());
}

double columnMiddle(Column column, const LimitLines& lines) {
    const double left = integerPart(lines[Line::Left]);
    const double right = integerPart(lines[Line::Right]);
    // With left at 300 and right at 700, the middles are 150, 500 and 862.
    switch (column) {
        case Column::Left:
            return left / 2;
        case Column::Middle:
            return (left + right) / 2;
        case Column::Right:
            return (right + PLOT_EDGE) / 2;
    }
    return 0;
}

double bandMiddle(Band band, const LimitLines& lines) {
    // The upper band reaches from GearUp to the plot's edge, the lower one from 0 to GearDown;
    // what lies between them counts towards neither. With GearUp at 600 the upper middle is 812.
    if (band == Band::Upper) return (PLOT_EDGE + integerPart(lines[Line::GearUp])) / 2;
    return integerPart(lines[Line::GearDown]) / 2;
}

QFont labelFont() {
    QFont font;
    font.setPixelSize(FONT_PIXEL_SIZE);
    font.setBold(true);
    return font;
}

}  // namespace

GearLabels::GearLabels(PlotArea* plot, const LimitLines& lines,
                       const std::array<const char*, GEAR_LABEL_COUNT>& texts)
    : plot_(plot), lines_(lines) {
    const QFont font = labelFont();
    for (int id = TEXT1; id < GEAR_LABEL_COUNT; ++id) {
        // Owned by the plot; centred on its point (QCustomPlot's default alignment).
        auto* label = new QCPItemText(plot);
        label->setLayer(PlotArea::ITEM_LAYER);
        label->setSelectable(false);
        label->setText(QString::fromUtf8(texts[id]));
        label->setFont(font);
        texts_[id] = label;
    }
    // Goes through texts_, so it must come after the loop that fills it.
    reposition(ALL_GEAR_LABELS);
}

void GearLabels::reposition(GearLabelSet labels) {
    for (GearLabelId id : PLACING_ORDER) {
        // One bit stands for each label; those not in the set keep their place.
        if (!(labels & labelSet({id}))) continue;
        const Zone zone = ZONES[id];
        texts_[id]->position->setCoords(columnMiddle(zone.column, lines_) + SHIFT_X,
                                        bandMiddle(zone.band, lines_) + SHIFT_Y);
    }
    // Outside the loop, so one request covers however many labels moved.
    plot_->replotLayerSoon(plot_->layer(PlotArea::ITEM_LAYER));
}
