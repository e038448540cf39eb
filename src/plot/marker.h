#pragma once
// The green dot at the stick's last sampled position.

#include <qcustomplot.h>

class PlotArea;

class Marker {
public:
    static constexpr double START_X = 800;
    static constexpr double START_Y = 800;

    explicit Marker(PlotArea* plot);

    // Shows the single point (x, y); returns whether the marker moved.
    bool moveTo(double x, double y);
    QPointF position() const { return position_; }
    // Redraws the marker's layer, when it moved.
    void repaint();

private:
    PlotArea* plot_;
    QCPGraph* graph_;
    QPointF position_{START_X, START_Y};
};
