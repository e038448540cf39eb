/*
 * Paints a layer into an image and tracks, in widget pixels, the region that may hold anything. A
 * finished pass adds its announced area to that region, and drawing and transparent clearing visit
 * only its rectangles.
 */
#include "sparse_paint_buffer.h"

#include <QPainter>

SparsePaintBuffer::SparsePaintBuffer(const QSize& size, double devicePixelRatio)
    : QCPAbstractPaintBuffer(size, devicePixelRatio) {
    reallocateBuffer();
}

void SparsePaintBuffer::emptied(const QRegion& changed) {
    // With columns 0 to 9 changed and 0 to 3 announced, 4 to 9 leave the region; without an
    // announcement nothing inside the image does.
    painted_ -= changed - nextArea_.value_or(QRegion(imageArea()));
}

QCPPainter* SparsePaintBuffer::startPainting() {
    // The caller deletes the painter, and must do so before the image is replaced.
    auto* painter = new QCPPainter(&image_);
    painter->setRenderHint(QPainter::Antialiasing);
    return painter;
}

void SparsePaintBuffer::donePainting() {
    painted_ |= nextArea_.value_or(QRegion(imageArea())) & imageArea();
}

void SparsePaintBuffer::draw(QCPPainter* painter) const {
    if (!painter || !painter->isActive()) return;
    // The image may be larger than the plot, so the region is cut to the plot's size.
    for (const QRect& rect : painted_& whole())
        painter->drawImage(QRectF(rect), image_, devicePixels(rect));
}

void SparsePaintBuffer::clear(const QColor& colour) {
    QPainter painter(&image_);
    // Blending a transparent colour would change nothing; source mode overwrites the pixels.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (colour.alpha() == 0) {
        for (const QRect& rect : painted_) painter.fillRect(rect, Qt::transparent);
        painted_ = QRegion();
        return;
    }
    painter.fillRect(imageArea(), colour);
    painted_ = imageArea();
}

// A new image starts transparent; one large enough is kept, and its content outside the new
// size was already transparent or is cleared with the rest of what was painted.
void SparsePaintBuffer::reallocateBuffer() {
    // Comes before the early return, since a kept image needs repainting too.
    setInvalidated();
    const QSize pixels = (QSizeF(mSize) * mDevicePixelRatio).toSize();
    if (image_.devicePixelRatio() == mDevicePixelRatio && image_.width() >= pixels.width() &&
        image_.height() >= pixels.height())
        return;
    image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(mDevicePixelRatio);
    image_.fill(Qt::transparent);
    painted_ = QRegion();
}

QRectF SparsePaintBuffer::devicePixels(const QRect& rect) const {
    // At ratio 2, a 10 by 10 rectangle at (5, 5) reads 20 by 20 pixels from (10, 10).
    return {QPointF(rect.topLeft()) * mDevicePixelRatio, QSizeF(rect.size()) * mDevicePixelRatio};
}
