#pragma once
// The calibration plot: a QCustomPlot with hidden axes whose view never leaves 1..1023. A left
// press within a few pixels of a visible limit line grabs the nearest one and drags it; anywhere
// else the mouse pans and the wheel zooms the view.
//
// Layers, bottom to top: background, grid, "trace" (the stick's trace), "main" (gear labels; new
// items land here), "marker" (the stick's marker), "lines" (the limit lines), axes, legend,
// overlay. The plot makes them all; the trace, main, marker and lines layers are buffered, so a
// moving part is redrawn without redrawing the trace.

#include <qcustomplot.h>

#include <QList>

class LimitLine;

class PlotArea : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr double VIEW_MIN = 1.0;
    static constexpr double VIEW_MAX = 1023.0;
    static constexpr const char* TRACE_LAYER = "trace";
    static constexpr const char* ITEM_LAYER = "main";
    static constexpr const char* MARKER_LAYER = "marker";
    static constexpr const char* LINE_LAYER = "lines";
    // How far from a line's centre a press still grabs it (the pen is 5 pixels wide).
    static constexpr double GRAB_TOLERANCE_PX = 6.0;

    explicit PlotArea(QWidget* parent = nullptr);

    // The two ways a layer is redrawn on its own: now (the live view's tick), or on the next pass
    // of the event loop, so that a burst of changes (a cascade of pushes) costs one redraw.
    void replotLayerNow(QCPLayer* layer);
    void replotLayerSoon(QCPLayer* layer);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void addLayersForMovingParts();
    void keepInsideViewLimits(QCPAxis* axis, const QCPRange& range);
    bool grabLineAt(QMouseEvent* event);
    LimitLine* nearestVisibleLineAt(const QPointF& pixel) const;
    void showCursorFor(const QPointF& pixel);
    void replotDirtyLayers();

    LimitLine* grabbed_ = nullptr;
    // Plot units from the pointer to the grabbed line, so the line does not jump on the press.
    double grabOffset_ = 0.0;
    QList<QCPLayer*> dirtyLayers_;
};
