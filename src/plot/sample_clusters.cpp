/*
 * Turns each held position into a graph of unconnected dots and a text item, both owned by the
 * plot, and keeps the pair of pointers so that clearing can take them off. Adding and clearing
 * change the items at once but leave the redraw to a later pass of the event loop.
 */
#include "sample_clusters.h"

#include <qcustomplot.h>

#include <algorithm>

#include "plot_area.h"

namespace {

constexpr QRgb CLUSTER_PURPLE = qRgb(130, 0, 190);
constexpr double DOT_SIZE = 4.0;
constexpr int LABEL_PIXEL_SIZE = 18;
// The label stands this many plot units right of and above the cluster's top right corner.
constexpr double LABEL_OFFSET = 12.0;

QFont clusterLabelFont() {
    QFont font;
    font.setPixelSize(LABEL_PIXEL_SIZE);
    font.setBold(true);
    return font;
}

}  // namespace

SampleClusters::SampleClusters(PlotArea* plot) : plot_(plot) {}

void SampleClusters::add(const QString& label, const std::vector<QPointF>& samples) {
    // An empty set has no corner to label, and front() below needs at least one sample; it is not
    // counted as a cluster either.
    if (samples.empty()) return;
    const QColor colour = QColor::fromRgb(CLUSTER_PURPLE);
    auto* dots = plot_->addGraph();
    dots->setLayer(PlotArea::ITEM_LAYER);
    dots->setSelectable(QCP::stNone);
    dots->setLineStyle(QCPGraph::lsNone);
    dots->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, DOT_SIZE));
    QVector<double> xs;
    QVector<double> ys;
    double right = samples.front().x();
    double top = samples.front().y();
    for (const QPointF& sample : samples) {
        xs << sample.x();
        ys << sample.y();
        right = std::max(right, sample.x());
        top = std::max(top, sample.y());
    }
    dots->setData(xs, ys);

    auto* text = new QCPItemText(plot_);
    text->setLayer(PlotArea::ITEM_LAYER);
    text->setSelectable(false);
    text->setText(label);
    text->setFont(clusterLabelFont());
    text->setColor(colour);
    text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Samples (100, 200) and (110, 190) give right 110 and top 200, so the label's bottom left
    // corner stands at (122, 212).
    text->position->setCoords(right + LABEL_OFFSET, top + LABEL_OFFSET);
    clusters_.push_back({dots, text});
    plot_->replotLayerSoon(plot_->layer(PlotArea::ITEM_LAYER));
}

void SampleClusters::clear() {
    if (clusters_.empty()) return;
    for (const Cluster& cluster : clusters_) {
        // The plot deletes what it removes, so these pointers dangle until the list is emptied
        // below.
        plot_->removeGraph(cluster.dots);
        plot_->removeItem(cluster.label);
    }
    clusters_.clear();
    plot_->replotLayerSoon(plot_->layer(PlotArea::ITEM_LAYER));
}
