#include "trace.h"

#include <QPainter>

#include "plot_area.h"

Trace::Trace(PlotArea* plot, const PositionHistory& history)
    : QCPAbstractItem(plot), plot_(plot), history_(history), pen_(QColor(210, 0, 0), 1) {
    setLayer(PlotArea::TRACE_LAYER);
}

void Trace::repaint() {
    plot_->replotLayerNow(layer());
}

bool Trace::View::operator==(const View& other) const {
    return rect == other.rect && xRange == other.xRange && yRange == other.yRange &&
           pixelRatio == other.pixelRatio;
}

bool Trace::needsRepaint() {
    if (historyCleared()) return true;
    const std::size_t recorded = history_.size();
    if (drawnPoints_ == 0 && recorded > 0) drawnPoints_ = 1;  // a lone point draws nothing
    while (drawnPoints_ < recorded && history_.samePoint(drawnPoints_, drawnPoints_ - 1))
        ++drawnPoints_;
    return drawnPoints_ < recorded;
}

double Trace::selectTest(const QPointF&, bool, QVariant*) const {
    return -1.0;
}

Trace::View Trace::currentView() const {
    const QCPAxisRect* axisRect = mParentPlot->axisRect();
    return {axisRect->rect(), axisRect->axis(QCPAxis::atBottom)->range(),
            axisRect->axis(QCPAxis::atLeft)->range(), mParentPlot->devicePixelRatioF()};
}

void Trace::startCache(const View& view) {
    const QSize pixels = (QSizeF(view.rect.size()) * view.pixelRatio).toSize();
    cache_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    cache_.setDevicePixelRatio(view.pixelRatio);
    cache_.fill(Qt::transparent);
    cachedView_ = view;
    drawnPoints_ = 0;
    drawnClears_ = history_.clears;
}

QPointF Trace::pixelOf(std::size_t index) const {
    const QCPAxisRect* axisRect = mParentPlot->axisRect();
    const double x = axisRect->axis(QCPAxis::atBottom)->coordToPixel(history_.xAxis[index]);
    const double y = axisRect->axis(QCPAxis::atLeft)->coordToPixel(history_.yAxis[index]);
    return QPointF(x, y) - cachedView_.rect.topLeft();
}

// Strokes the segments ending at points from..to-1 onto the image.
void Trace::drawSegments(std::size_t from, std::size_t to) {
    QPainter painter(&cache_);
    painter.setPen(pen_);
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
        if (history_.samePoint(i, i - 1)) continue;
        painter.drawLine(pixelOf(i - 1), pixelOf(i));
    }
}

void Trace::draw(QCPPainter* painter) {
    const View view = currentView();
    if (cache_.isNull() || !(view == cachedView_) || historyCleared()) startCache(view);
    if (view.rect.isEmpty()) return;
    drawSegments(drawnPoints_, history_.size());
    drawnPoints_ = history_.size();
    painter->drawImage(view.rect.topLeft(), cache_);
}
