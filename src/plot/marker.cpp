#include "marker.h"

#include <cmath>

#include "plot_area.h"

namespace {
constexpr double SYMBOL_SIZE = 10;
// Half the symbol, its outline and the antialiased fringe, in pixels.
constexpr int REACH = static_cast<int>(SYMBOL_SIZE / 2) + 2;
}  // namespace

Marker::Marker(PlotArea* plot)
    : QCPAbstractItem(plot),
      plot_(plot),
      style_(QCPScatterStyle::ssCircle, QPen(QColor(60, 60, 60), 1),
             QBrush(QColor(30, 255, 35, 255)), SYMBOL_SIZE) {
    setLayer(PlotArea::MARKER_LAYER);
    setSelectable(false);
}

bool Marker::moveTo(double x, double y) {
    if (position_ == QPointF(x, y)) return false;
    position_ = QPointF(x, y);
    return true;
}

// The old place is wiped and the dot drawn as a replot draws it, so the buffer ends as a replot
// of the layer would leave it.
void Marker::repaint() {
    const QRect old = pixelsAt(drawnAt_);
    plot_->paintOnLayer(layer(), old | pixelsAt(position_), [this, &old](QCPPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(old, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!realVisibility()) return;
        painter.setClipRect(PlotArea::replotClip(clipRect()));
        applyDefaultAntialiasingHint(&painter);
        draw(&painter);
    });
}

double Marker::selectTest(const QPointF&, bool, QVariant*) const {
    return -1.0;
}

void Marker::draw(QCPPainter* painter) {
    drawnAt_ = position_;
    style_.applyTo(painter, style_.pen());
    style_.drawShape(painter, plot_->currentView().pixelOf(position_));
}

QRect Marker::pixelsAt(QPointF position) const {
    const QPointF centre = plot_->currentView().pixelOf(position);
    // Far off the view the dot is clipped away; the rectangle only has to stay a valid one.
    const QRectF near = QRectF(plot_->currentView().rect).adjusted(-REACH, -REACH, REACH, REACH);
    const QPoint pixel(
        static_cast<int>(std::round(std::clamp(centre.x(), near.left(), near.right()))),
        static_cast<int>(std::round(std::clamp(centre.y(), near.top(), near.bottom()))));
    return {pixel - QPoint(REACH, REACH), pixel + QPoint(REACH, REACH)};
}
