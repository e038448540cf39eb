/*
 * Holds one plot value for a vertical or horizontal line and turns it into a pixel segment, which
 * drawing, hit distance and painted area share. Program moves, new bounds and drags all go through
 * setPosition, which clamps, stores, requests a redraw and then notifies. PlotArea gathers the
 * redraw requests by layer, so a burst of moves costs one queued replot.
 */
#include "limit_line.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot_area.h"

// The bounds start as the whole range of double, so the start position stands as given until
// setBounds is called.
LimitLine::LimitLine(PlotArea* plot, Orientation orientation, double position, const QPen& pen)
    : QCPAbstractItem(plot),
      plot_(plot),
      orientation_(orientation),
      position_(position),
      minimum_(std::numeric_limits<double>::lowest()),
      maximum_(std::numeric_limits<double>::max()),
      pen_(pen) {
    setLayer(PlotArea::LINE_LAYER);
    // Grabbing is PlotArea's business; QCustomPlot's own selection stays out of it.
    setSelectable(false);
}

void LimitLine::setPosition(double position) {
    const double clamped = std::clamp(position, minimum_, maximum_);
    if (clamped == position_) return;
    // Stored before the signal, so that a handler reading position() or moving the line again
    // starts from the new value.
    position_ = clamped;
    redrawSoon();
    emit positionChanged(this);
}

// Needs minimum <= maximum, as std::clamp does. A current position outside the new bounds moves to
// the nearer one and notifies.
void LimitLine::setBounds(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    setPosition(position_);
}

void LimitLine::setSpan(double fromFraction, double toFraction) {
    spanFrom_ = fromFraction;
    spanTo_ = toFraction;
    redrawSoon();
}

void LimitLine::setVisible(bool visible) {
    QCPAbstractItem::setVisible(visible);
    redrawSoon();
}

double LimitLine::pixelDistance(const QPointF& pixel) const {
    // Measured to the segment, so past the end of a spanned line the distance grows from that end.
    return std::sqrt(QCPVector2D(pixel).distanceSquaredToLine(pixelSegment()));
}

Qt::CursorShape LimitLine::dragCursor() const {
    return orientation_ == Orientation::Vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

void LimitLine::startDrag(const QPointF& pixel) {
    // A line at 300 pressed at value 296 keeps an offset of 4; dragging the pointer to 350 then
    // asks for 354.
    grabOffset_ = position_ - valueAt(pixel);
}

// Through the positioning operation, as a move by program goes.
void LimitLine::dragTo(const QPointF& pixel) {
    setPosition(valueAt(pixel) + grabOffset_);
}

double LimitLine::valueAt(const QPointF& pixel) const {
    return valueAxis()->pixelToCoord(orientation_ == Orientation::Vertical ? pixel.x() : pixel.y());
}

double LimitLine::selectTest(const QPointF& pos, bool onlySelectable, QVariant*) const {
    if (onlySelectable && !selectable()) return -1;
    return pixelDistance(pos);
}

// The segment's box, widened by the pen (its square caps reach half a width past the ends) and
// the antialiased fringe.
QRegion LimitLine::paintedArea() const {
    const double reach = pen_.widthF() + 2;
    const QLineF segment = pixelSegment();
    // The segment's own box has no width or no height and would intersect to nothing, so it is
    // widened before the cut.
    const QRectF box =
        QRectF(segment.p1(), segment.p2()).normalized().adjusted(-reach, -reach, reach, reach);
    return pixelsWithin(box, clipRect().adjusted(-1, -1, 1, 1));
}

void LimitLine::setWarning(const QString& warning) {
    if (warning == warning_) return;
    warning_ = warning;
    redrawSoon();
}

void LimitLine::draw(QCPPainter* painter) {
    QPen pen = pen_;
    if (!warning_.isEmpty()) pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawLine(pixelSegment());
}

void LimitLine::finishDrag() {
    emit dragFinished(this);
}

QCPAxis* LimitLine::valueAxis() const {
    return clipAxisRect()->axis(orientation_ == Orientation::Vertical ? QCPAxis::atBottom
                                                                      : QCPAxis::atLeft);
}

// The line as drawn: across the whole view, or over its span for a horizontal line.
QLineF LimitLine::pixelSegment() const {
    const QRectF view = clipAxisRect()->rect();
    const double at = valueAxis()->coordToPixel(position_);
    if (orientation_ == Orientation::Vertical) return {at, view.top(), at, view.bottom()};
    // In a view starting at pixel 50 and 800 wide, a span of 0.25 to 0.75 runs from 250 to 650,
    // whatever the X range.
    return {view.left() + spanFrom_ * view.width(), at, view.left() + spanTo_ * view.width(), at};
}

void LimitLine::redrawSoon() {
    plot_->replotLayerSoon(layer());
}
