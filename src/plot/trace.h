#pragma once
// The stick's trace: a polyline through the whole position history, in recording order.
//
// A day of ticks is far too much to stroke again twenty times a second, so the trace keeps what
// it has drawn in an image of the plot's inner rectangle and adds only the segments recorded
// since the last paint. The image is drawn anew from the whole history only when the view's
// size or range changes. A segment between two equal points is never drawn, so a resting stick
// costs nothing.

#include <qcustomplot.h>

#include <QImage>

#include "position_history.h"

class PlotArea;

class Trace : public QCPAbstractItem {
    Q_OBJECT
public:
    Trace(PlotArea* plot, const PositionHistory& history);

    // Whether the points recorded since the last paint change the picture. Points equal to the
    // one before are passed over on the way, so a resting stick never asks for a repaint.
    bool needsRepaint();
    // Redraws the trace's layer.
    void repaint();

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    struct View {
        QRect rect;
        QCPRange xRange;
        QCPRange yRange;
        qreal pixelRatio = 1.0;
        bool operator==(const View& other) const;
    };

    View currentView() const;
    void startCache(const View& view);
    bool historyCleared() const { return history_.clears != drawnClears_; }
    void drawSegments(std::size_t from, std::size_t to);
    QPointF pixelOf(std::size_t index) const;

    PlotArea* plot_;
    const PositionHistory& history_;
    QPen pen_;
    QImage cache_;
    View cachedView_;
    std::size_t drawnPoints_ = 0;
    std::uint64_t drawnClears_ = 0;
};
