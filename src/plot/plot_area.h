#pragma once
// The calibration plot: a QCustomPlot with hidden axes whose view never leaves 1..1023. A left
// press within a few pixels of a grabbable item (a DraggableItem: the limit lines) grabs the
// nearest one and drags it, unless grabbing is turned off (as the guided calibration does while
// it runs); anywhere else the mouse pans and the wheel zooms the view. Resting the pointer on an
// item shows its tool tip, whether grabbing is allowed or not.
//
// Layers, bottom to top: background, grid, "trace" (the stick's trace), "main" (gear labels; new
// items land here), "marker" (the stick's marker), "lines" (the limit lines), axes, legend,
// overlay. The plot makes them all; the main, marker and lines layers are buffered, so a moving
// part is redrawn without redrawing the others, and the trace, which keeps its own picture, is
// drawn straight onto the screen. The marker may also paint a move onto its layer's buffer
// between replots, so that a tick puts on screen only the pixels it changed.
//
// GUI thread only.

#include <qcustomplot.h>

#include <QList>
#include <functional>

#include "layered_plot.h"

class DraggableItem;

// What a drawing of the plot depends on: where the inner rectangle lies, the ranges it shows and
// the device pixels per pixel of the plot's buffers.
struct PlotView {
    QRect rect;
    QCPRange xRange;
    QCPRange yRange;
    double pixelRatio = 1.0;

    bool operator==(const PlotView&) const = default;
    // The widget pixel of a plot point, by the arithmetic of QCPAxis::coordToPixel for the plot's
    // linear, upright axes, so that a drawing made here lands on the pixels a replot gives.
    QPointF pixelOf(QPointF point) const;
    bool showsWholePlot() const;
};

class PlotArea : public LayeredPlot {
    Q_OBJECT
public:
    static constexpr double VIEW_MIN = 1.0;
    static constexpr double VIEW_MAX = 1023.0;
    static constexpr const char* TRACE_LAYER = "trace";
    static constexpr const char* ITEM_LAYER = "main";
    static constexpr const char* MARKER_LAYER = "marker";
    static constexpr const char* LINE_LAYER = "lines";
    // How far from an item a press still grabs it (a limit line's pen is 5 pixels wide).
    static constexpr double GRAB_TOLERANCE_PX = 6.0;

    explicit PlotArea(QWidget* parent = nullptr);

    PlotView currentView() const;

    // Whether a press may grab an item; while not, the mouse only pans and zooms.
    void allowGrabbing(bool allowed);

    // Redraws a layer on its own on the next pass of the event loop, so that a burst of changes
    // (a cascade of pushes) costs one redraw.
    void replotLayerSoon(QCPLayer* layer);
    // Lets an item of one of the plot's own layers paint a change onto the layer's buffer, and
    // shows only the pixels within `changed`. The painting must leave the buffer as a redraw of
    // the layer would. When the buffers do not show the current view (before the first replot,
    // after a resize, or after a change of range not yet drawn), the plot is replotted instead,
    // on the next pass of the event loop, and `paint` is not called.
    void paintOnLayer(QCPLayer* layer, const QRect& changed,
                      const std::function<void(QCPPainter&)>& paint);
    // Puts on screen the pixels within `changed` of the layers drawn straight onto it, or replots
    // the plot on the next pass of the event loop when the buffers do not show the current view.
    void repaintArea(const QRect& changed);
    // QCustomPlot draws each item clipped to its clip rectangle moved up by one pixel; a change
    // painted outside a replot is clipped the same way, so that the two match.
    static QRect replotClip(const QRect& clipRect) { return clipRect.translated(0, -1); }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void addLayersForMovingParts();
    bool buffersShowCurrentView();
    void keepInsideViewLimits(QCPAxis* axis, const QCPRange& range);
    bool grabItemAt(QMouseEvent* event);
    DraggableItem* nearestGrabbableItemAt(const QPointF& pixel) const;
    // The shown item nearest to `pixel` within GRAB_TOLERANCE_PX, if any.
    DraggableItem* nearestItemAt(const QPointF& pixel) const;
    void showToolTip(const QHelpEvent& help);
    void showCursorFor(const QPointF& pixel);
    void replotDirtyLayers();

    bool grabbingAllowed_ = true;
    DraggableItem* grabbed_ = nullptr;
    QList<QCPLayer*> dirtyLayers_;
    // The view of the last replot, which the buffers hold.
    PlotView drawnView_;
};
