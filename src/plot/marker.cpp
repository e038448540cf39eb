#include "marker.h"

#include "plot_area.h"

Marker::Marker(PlotArea* plot) : plot_(plot), graph_(plot->addGraph()) {
    graph_->setLayer(PlotArea::MARKER_LAYER);
    graph_->setLineStyle(QCPGraph::lsNone);
    graph_->setPen(QPen(QColor(60, 60, 60), 1));
    graph_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(QColor(60, 60, 60), 1),
                                            QBrush(QColor(30, 255, 35, 255)), 10));
    graph_->setData({START_X}, {START_Y});
}

bool Marker::moveTo(double x, double y) {
    if (position_ == QPointF(x, y)) return false;
    position_ = QPointF(x, y);
    graph_->data()->clear();
    graph_->addData(x, y);
    return true;
}

void Marker::repaint() {
    plot_->replotLayerNow(graph_->layer());
}
