#pragma once
// The green dot at the stick's last sampled position.

#include <qcustomplot.h>

class Marker {
public:
    static constexpr double START_X = 800;
    static constexpr double START_Y = 800;

    explicit Marker(QCustomPlot* plot);

    // Shows the single point (x, y); returns whether the marker moved.
    bool moveTo(double x, double y);
    QPointF position() const { return position_; }
    QCPLayer* layer() const { return graph_->layer(); }

private:
    QCPGraph* graph_;
    QPointF position_{START_X, START_Y};
};
