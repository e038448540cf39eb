#pragma once
// The green dot at the stick's last sampled position: a scatter item holding exactly one point.
// A move repaints only the pixels of its old and its new place.
//
// GUI thread only.

#include <qcustomplot.h>

#include "layered_plot.h"

class PlotArea;

class Marker : public QCPAbstractItem, public PaintedArea {
    Q_OBJECT
public:
    static constexpr double START_X = 800;
    static constexpr double START_Y = 800;

    explicit Marker(PlotArea* plot);

    // Shows the single point (x, y); returns whether the marker moved.
    bool moveTo(double x, double y);
    QPointF position() const { return position_; }
    // Puts the move on screen.
    void repaint();

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QRegion paintedArea() const override { return pixelsAt(position_); }

protected:
    void draw(QCPPainter* painter) override;

private:
    // The widget pixels the dot covers at a plot position, in the current view.
    QRect pixelsAt(QPointF position) const;

    PlotArea* plot_;
    QCPScatterStyle style_;
    QPointF position_{START_X, START_Y};
    // Where the layer's buffer shows the dot.
    QPointF drawnAt_ = position_;
};
