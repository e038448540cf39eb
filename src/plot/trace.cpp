#include "trace.h"

#include <QPainter>
#include <algorithm>
#include <tuple>
#include <vector>

namespace {

constexpr QRgb TRACE_COLOUR = qRgb(210, 0, 0);
// Lines stroked per call of the paint engine.
constexpr std::size_t STROKE_BATCH = 1024;
// How far past a segment's end points, in pixels, a stroke one pixel wide may reach.
constexpr int STROKE_REACH = 1;

// Whether a segment lies wholly beyond one side of the rectangle, where a stroke one pixel wide
// lights none of its pixels.
bool beyondOneSide(const QLineF& segment, const QRectF& rect) {
    const QRectF reach = rect.adjusted(-STROKE_REACH, -STROKE_REACH, STROKE_REACH, STROKE_REACH);
    const auto [x1, y1, x2, y2] =
        std::tuple(segment.x1(), segment.y1(), segment.x2(), segment.y2());
    return (x1 < reach.left() && x2 < reach.left()) || (x1 > reach.right() && x2 > reach.right()) ||
           (y1 < reach.top() && y2 < reach.top()) || (y1 > reach.bottom() && y2 > reach.bottom());
}

// The plot space under a picture's device pixels. A stroke one pixel wide lights, for each of
// its points, the pixel whose square holds it, so pixel i covers device coordinates i to i + 1
// from the picture's corner.
PixelGrid pixelGridOf(const PlotView& view) {
    const double ratio = view.pixelRatio;
    // PlotView::pixelOf puts the lowest Y value on the rectangle's last row, height - 1 pixels
    // below its top.
    return {view.xRange.lower, view.xRange.size() / (view.rect.width() * ratio),
            view.yRange.lower + (view.rect.height() - 1) * view.yRange.size() / view.rect.height(),
            -view.yRange.size() / (view.rect.height() * ratio)};
}

}  // namespace

Trace::Trace(PlotArea* plot, const PositionHistory& history)
    : QCPAbstractItem(plot), plot_(plot), history_(history), pen_(QColor(TRACE_COLOUR), 1) {
    setLayer(PlotArea::TRACE_LAYER);
    // An antialiased QCPPainter moves everything by half a pixel, which would put the picture
    // between the screen's pixels.
    setAntialiased(false);
}

double Trace::selectTest(const QPointF&, bool, QVariant*) const {
    return -1.0;
}

QRect Trace::opaqueArea() const {
    const PlotView view = plot_->currentView();
    for (const Picture* picture : {&wholePlot_, &zoomed_})
        if (picture->backdrop && picture->shows(view, picture->backdrop))
            return view.rect & PlotArea::replotClip(view.rect);
    return {};
}

void Trace::catchUp() {
    const PlotView view = plot_->currentView();
    QRect changed;
    if (historyCleared()) {
        startOver();
        drawNewSegments();
        changed = view.rect;
    } else if (const std::optional<Bounds> bounds = drawNewSegments()) {
        changed = changedPixels(view, *bounds);
    }
    changed &= PlotArea::replotClip(view.rect) & view.rect;
    if (changed.isEmpty() || !realVisibility()) return;
    plot_->repaintArea(changed);
}

void Trace::draw(QCPPainter* painter) {
    if (historyCleared()) startOver();
    const PlotView view = plot_->currentView();
    if (view.rect.isEmpty()) {
        drawNewSegments();
        return;
    }
    const Picture& shown = pictureFor(view);
    drawNewSegments();
    painter->drawImage(view.rect.topLeft(), shown.image, QRectF(QPointF(0, 0), shown.pixels()));
}

void Trace::startOver() {
    raster_.clear();
    for (Picture* picture : {&wholePlot_, &zoomed_})
        if (!picture->image.isNull()) picture->clear();
    drawnPoints_ = 0;
    drawnClears_ = history_.clears;
}

// The picture of the whole plot is kept while zoomed for as long as the plot keeps its size.
const Trace::Picture& Trace::pictureFor(const PlotView& view) {
    const std::optional<QColor> backdrop = plot_->plainBackdropUnder(*layer(), view.rect);
    if (view.showsWholePlot()) {
        zoomed_ = {};
        if (!wholePlot_.shows(view, backdrop))
            wholePlot_ = freshPicture(view, backdrop, std::move(wholePlot_.image));
        return wholePlot_;
    }
    if (wholePlot_.view.rect != view.rect || wholePlot_.view.pixelRatio != view.pixelRatio)
        wholePlot_ = {};
    if (!zoomed_.shows(view, backdrop))
        zoomed_ = freshPicture(view, backdrop, std::move(zoomed_.image));
    return zoomed_;
}

// Stroked or painted from the raster, whichever costs less: stroking costs in proportion to the
// history, painting in proportion to the picture. The old picture's image is painted over when
// it is large enough, which spares an allocation on every step of a pan and on a resize that
// shrinks the plot.
Trace::Picture Trace::freshPicture(const PlotView& view, const std::optional<QColor>& backdrop,
                                   QImage old) const {
    Picture picture = blankPicture(view, backdrop, std::move(old));
    if (drawnPoints_ <= STROKED_REBUILD_LIMIT)
        strokeSegments(picture, 1, drawnPoints_);
    else
        raster_.paint(picture.image, pixelGridOf(view), TRACE_COLOUR);
    return picture;
}

Trace::Picture Trace::blankPicture(const PlotView& view, const std::optional<QColor>& backdrop,
                                   QImage image) {
    Picture picture{std::move(image), view, backdrop};
    const QSize size = picture.pixels();
    const QImage::Format format =
        backdrop ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (picture.image.width() < size.width() || picture.image.height() < size.height() ||
        picture.image.devicePixelRatio() != view.pixelRatio || picture.image.format() != format) {
        picture.image = QImage(size, format);
        picture.image.setDevicePixelRatio(view.pixelRatio);
    }
    picture.clear();
    return picture;
}

// Puts the segments recorded since the last call into the raster and onto every picture kept;
// returns their bounds, or nothing when there was no segment to draw.
std::optional<Trace::Bounds> Trace::drawNewSegments() {
    const std::size_t from = std::max<std::size_t>(drawnPoints_, 1);
    const std::size_t recorded = history_.size();
    std::optional<Bounds> bounds;
    for (std::size_t i = from; i < recorded; ++i) {
        if (history_.samePoint(i, i - 1)) continue;
        const QPointF start = pointAt(i - 1);
        const QPointF end = pointAt(i);
        raster_.addSegment(start, end);
        const QPointF low(std::min(start.x(), end.x()), std::min(start.y(), end.y()));
        const QPointF high(std::max(start.x(), end.x()), std::max(start.y(), end.y()));
        if (!bounds) bounds = Bounds{low, high};
        bounds->low = {std::min(bounds->low.x(), low.x()), std::min(bounds->low.y(), low.y())};
        bounds->high = {std::max(bounds->high.x(), high.x()), std::max(bounds->high.y(), high.y())};
    }
    if (bounds)
        for (Picture* picture : {&wholePlot_, &zoomed_})
            if (!picture->image.isNull()) strokeSegments(*picture, from, recorded);
    drawnPoints_ = recorded;
    return bounds;
}

// Strokes the segments ending at points from..to-1 onto the picture, a batch of lines per call:
// the paint engine strokes each line of a batch as it strokes a line drawn on its own, and
// spares the set-up of a call per line.
void Trace::strokeSegments(Picture& picture, std::size_t from, std::size_t to) const {
    from = std::max<std::size_t>(from, 1);
    if (from >= to) return;
    QPainter painter(&picture.image);
    // With a clip rectangle, even the image's own, the raster engine writes a one-pixel line's
    // pixels straight into the image; without one, it blends them pixel by pixel.
    painter.setClipRect(picture.image.rect());
    painter.setPen(pen_);
    const QPointF origin = picture.view.rect.topLeft();
    const auto pixelAt = [&](std::size_t i) { return picture.view.pixelOf(pointAt(i)) - origin; };
    const QRectF shown(QPointF(0, 0), picture.view.rect.size());
    std::vector<QLineF> lines;
    lines.reserve(std::min(to - from, STROKE_BATCH));
    const auto strokeBatch = [&painter, &lines] {
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        lines.clear();
    };
    QPointF start = pixelAt(from - 1);
    for (std::size_t i = from; i < to; ++i) {
        // An equal point has the same pixel: the next segment starts where this one would.
        if (history_.samePoint(i, i - 1)) continue;
        const QLineF segment(start, pixelAt(i));
        start = segment.p2();
        // Most segments of a zoomed view are off the picture; the engine is spared them.
        if (beyondOneSide(segment, shown)) continue;
        lines.push_back(segment);
        if (lines.size() == STROKE_BATCH) strokeBatch();
    }
    if (!lines.empty()) strokeBatch();
}

QPointF Trace::pointAt(std::size_t index) const {
    return {static_cast<double>(history_.xAxis[index]), static_cast<double>(history_.yAxis[index])};
}

// The widget pixels that segments within these plot bounds may have changed. The corners are kept
// near the view, so that a far-off point cannot overflow a pixel coordinate.
QRect Trace::changedPixels(const PlotView& view, const Bounds& bounds) const {
    const QRectF near = QRectF(view.rect).adjusted(-2, -2, 2, 2);
    const auto nearView = [&near](QPointF pixel) {
        return QPointF(std::clamp(pixel.x(), near.left(), near.right()),
                       std::clamp(pixel.y(), near.top(), near.bottom()));
    };
    const QRectF pixels =
        QRectF(nearView(view.pixelOf(bounds.low)), nearView(view.pixelOf(bounds.high)))
            .normalized();
    return pixels.toAlignedRect().adjusted(-STROKE_REACH, -STROKE_REACH, STROKE_REACH,
                                           STROKE_REACH);
}
