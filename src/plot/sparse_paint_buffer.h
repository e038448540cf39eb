#pragma once
// A layer's paint buffer that knows where it holds anything. QCustomPlot clears every buffer
// whole before a replot and puts every one on screen whole; most of our layers paint a few thin
// lines, labels or a dot, so a view change would spend its time clearing and blending empty
// pixels. This buffer keeps the region outside which all its pixels are transparent, and clears
// and blends that region alone.
//
// Before a pass paints it, the buffer is told where that pass will paint (announce); a pass that
// was not announced may paint anywhere. Its image only grows: a smaller size keeps the image and
// uses its top-left part, so that a resize costs no allocation; what lies beyond the plot is
// tracked and cleared like the rest.
//
// GUI thread only.

#include <qcustomplot.h>

#include <QImage>
#include <QRegion>
#include <optional>

class SparsePaintBuffer : public QCPAbstractPaintBuffer {
public:
    SparsePaintBuffer(const QSize& size, double devicePixelRatio);

    // The widget pixels that the next passes will paint, until the next announcement.
    void announce(const QRegion& area) { nextArea_ = area; }
    // After a pass painted within `changed` and left transparent the part of it outside the
    // announced area: that part holds nothing any more.
    void emptied(const QRegion& changed);

    QCPPainter* startPainting() override;
    void donePainting() override;
    void draw(QCPPainter* painter) const override;
    void clear(const QColor& colour) override;

protected:
    void reallocateBuffer() override;

private:
    // The widget pixels of the plot, and those the image covers.
    QRect whole() const { return {QPoint(0, 0), mSize}; }
    QRect imageArea() const { return {QPoint(0, 0), image_.deviceIndependentSize().toSize()}; }
    QRectF devicePixels(const QRect& rect) const;

    QImage image_;
    // Outside it, every pixel of the image is transparent.
    QRegion painted_;
    std::optional<QRegion> nextArea_;
};
