#include "plot_area.h"

#include <utility>

#include "draggable_item.h"

QPointF PlotView::pixelOf(QPointF point) const {
    return {(point.x() - xRange.lower) / xRange.size() * rect.width() + rect.left(),
            rect.bottom() - (point.y() - yRange.lower) / yRange.size() * rect.height()};
}

bool PlotView::showsWholePlot() const {
    const QCPRange whole(PlotArea::VIEW_MIN, PlotArea::VIEW_MAX);
    return xRange == whole && yRange == whole;
}

PlotArea::PlotArea(QWidget* parent) : LayeredPlot(parent) {
    // Hidden axes with no ticks and no grid, the top and right ones too: QCustomPlot then works
    // out no ticks on a replot.
    for (QCPAxis* axis : axisRect()->axes()) {
        axis->setVisible(false);
        axis->setTicks(false);
        axis->setTickLabels(false);
        axis->grid()->setVisible(false);
    }
    xAxis->setRange(VIEW_MIN, VIEW_MAX);
    yAxis->setRange(VIEW_MIN, VIEW_MAX);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this, axis](const QCPRange& range) { keepInsideViewLimits(axis, range); });
    }
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    setMouseTracking(true);  // for the hover cursor
    addLayersForMovingParts();
    connect(this, &QCustomPlot::afterLayout, this, [this] { drawnView_ = currentView(); });
}

PlotView PlotArea::currentView() const {
    return {axisRect()->rect(), xAxis->range(), yAxis->range(), bufferDevicePixelRatio()};
}

void PlotArea::allowGrabbing(bool allowed) {
    grabbingAllowed_ = allowed;
    if (!allowed) unsetCursor();
}

void PlotArea::paintOnLayer(QCPLayer* layer, const QRect& changed,
                            const std::function<void(QCPPainter&)>& paint) {
    if (buffersShowCurrentView() && paintOnBuffer(layer, changed, paint)) {
        update(changed);
        return;
    }
    replot(rpQueuedReplot);
}

void PlotArea::repaintArea(const QRect& changed) {
    if (buffersShowCurrentView())
        update(changed);
    else
        replot(rpQueuedReplot);
}

bool PlotArea::buffersShowCurrentView() {
    return !paintBuffersInvalid() && drawnView_ == currentView();
}

void PlotArea::replotLayerSoon(QCPLayer* layer) {
    if (dirtyLayers_.contains(layer)) return;
    if (dirtyLayers_.isEmpty())
        QMetaObject::invokeMethod(this, &PlotArea::replotDirtyLayers, Qt::QueuedConnection);
    dirtyLayers_.append(layer);
}

void PlotArea::mousePressEvent(QMouseEvent* event) {
    if (!grabItemAt(event)) QCustomPlot::mousePressEvent(event);
}

// The second press of a double click comes only as this event; it grabs an item like any press.
void PlotArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!grabItemAt(event)) QCustomPlot::mouseDoubleClickEvent(event);
}

void PlotArea::mouseMoveEvent(QMouseEvent* event) {
    if (grabbed_) {
        grabbed_->dragTo(event->position());
        event->accept();
        return;
    }
    if (event->buttons() == Qt::NoButton) showCursorFor(event->position());
    QCustomPlot::mouseMoveEvent(event);
}

void PlotArea::mouseReleaseEvent(QMouseEvent* event) {
    if (grabbed_ && event->button() == Qt::LeftButton) {
        // Cleared first: a drag-end handler may move items, and those moves are the program's.
        std::exchange(grabbed_, nullptr)->finishDrag();
        showCursorFor(event->position());
        event->accept();
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
}

void PlotArea::wheelEvent(QWheelEvent* event) {
    if (grabbed_) {
        event->accept();
        return;
    }
    QCustomPlot::wheelEvent(event);
}

// The trace keeps its own picture, which its layer draws straight onto the screen; the marker
// paints its moves onto its layer's buffer.
void PlotArea::addLayersForMovingParts() {
    QCPLayer* items = layer(ITEM_LAYER);
    addDirectLayer(TRACE_LAYER, items, limBelow);
    addLayer(LINE_LAYER, items, limAbove);
    addPaintableLayer(MARKER_LAYER, items, limAbove);
    for (const char* name : {TRACE_LAYER, ITEM_LAYER, MARKER_LAYER, LINE_LAYER})
        layer(name)->setMode(QCPLayer::lmBuffered);
    setCurrentLayer(ITEM_LAYER);
    makePaintBuffers();
}

// Clamps a pan or zoom into the view limits, keeping the view's size where it fits.
void PlotArea::keepInsideViewLimits(QCPAxis* axis, const QCPRange& range) {
    QCPRange bounded = range;
    if (bounded.size() > VIEW_MAX - VIEW_MIN) bounded = QCPRange(VIEW_MIN, VIEW_MAX);
    if (bounded.lower < VIEW_MIN) bounded = QCPRange(VIEW_MIN, VIEW_MIN + bounded.size());
    if (bounded.upper > VIEW_MAX) bounded = QCPRange(VIEW_MAX - bounded.size(), VIEW_MAX);
    if (bounded != range) axis->setRange(bounded);
}

bool PlotArea::grabItemAt(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    grabbed_ = nearestGrabbableItemAt(event->position());
    if (!grabbed_) return false;
    grabbed_->startDrag(event->position());
    event->accept();
    return true;
}

DraggableItem* PlotArea::nearestGrabbableItemAt(const QPointF& pixel) const {
    return grabbingAllowed_ ? nearestItemAt(pixel) : nullptr;
}

DraggableItem* PlotArea::nearestItemAt(const QPointF& pixel) const {
    DraggableItem* nearest = nullptr;
    double nearestDistance = GRAB_TOLERANCE_PX;
    for (int i = 0; i < itemCount(); ++i) {
        auto* draggable = dynamic_cast<DraggableItem*>(item(i));
        if (!draggable || !draggable->grabbable()) continue;
        const double distance = draggable->pixelDistance(pixel);
        if (distance <= nearestDistance) {
            nearest = draggable;
            nearestDistance = distance;
        }
    }
    return nearest;
}

bool PlotArea::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return LayeredPlot::event(event);
    showToolTip(*static_cast<QHelpEvent*>(event));
    return true;
}

void PlotArea::showToolTip(const QHelpEvent& help) {
    const DraggableItem* item = nearestItemAt(help.pos());
    const QString text = item != nullptr ? item->toolTip() : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help.globalPos(), text, this);
}

void PlotArea::showCursorFor(const QPointF& pixel) {
    if (const DraggableItem* draggable = nearestGrabbableItemAt(pixel))
        setCursor(draggable->dragCursor());
    else
        unsetCursor();
}

// Before the first full replot, and after a resize, the layers have no valid buffers yet and a
// layer replot falls back to a full one; one full replot then covers them all.
void PlotArea::replotDirtyLayers() {
    const QList<QCPLayer*> layers = std::exchange(dirtyLayers_, {});
    if (paintBuffersInvalid()) {
        replot();
        return;
    }
    for (QCPLayer* layer : layers) replotLayer(layer);
}
