/*
 * Corrects a pan or zoom that oversteps the limits by answering the axis's range change with a
 * second one.
 */
#include "plot_area.h"

PlotArea::PlotArea(QWidget* parent) : QCustomPlot(parent) {
    xAxis->setVisible(false);
    yAxis->setVisible(false);
    xAxis->setRange(VIEW_MIN, VIEW_MAX);
    yAxis->setRange(VIEW_MIN, VIEW_MAX);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this, axis](const QCPRange& range) { keepInsideViewLimits(axis, range); });
    }
}

// Clamps a pan or zoom into the view limits, keeping the view's size where it fits.
void PlotArea::keepInsideViewLimits(QCPAxis* axis, const QCPRange& range) {
    QCPRange bounded = range;
    // Cut the size first: the shifts below fit only a range at most 1022 wide, as 900..1100
    // becomes 823..1023.
    if (bounded.size() > VIEW_MAX - VIEW_MIN) bounded = QCPRange(VIEW_MIN, VIEW_MAX);
    if (bounded.lower < VIEW_MIN) bounded = QCPRange(VIEW_MIN, VIEW_MIN + bounded.size());
    if (bounded.upper > VIEW_MAX) bounded = QCPRange(VIEW_MAX - bounded.size(), VIEW_MAX);
    // This emits rangeChanged again; the bounded range then passes unaltered, which ends the
    // recursion.
    if (bounded != range) axis->setRange(bounded);
}
