#include "layered_plot.h"

#include <QPainter>
#include <cmath>
#include <memory>
#include <utility>

#include "sparse_paint_buffer.h"

namespace {

// A layer whose items may paint onto its buffer between replots.
class PaintableLayer : public QCPLayer {
public:
    using QCPLayer::QCPLayer;

    bool paintOnBuffer(const std::function<void(QCPPainter&)>& paint) {
        const QSharedPointer<QCPAbstractPaintBuffer> buffer = mPaintBuffer.toStrongRef();
        if (!buffer) return false;
        const std::unique_ptr<QCPPainter> painter(buffer->startPainting());
        if (!painter || !painter->isActive()) return false;
        paint(*painter);
        painter->end();
        buffer->donePainting();
        return true;
    }
};

// A layer whose items draw straight onto the screen when the plot is painted.
class DirectLayer : public QCPLayer {
public:
    using QCPLayer::QCPLayer;

    // Draws each visible item as a replot would, clipped to its clip rectangle.
    void drawOnScreen(QCPPainter* painter) { draw(painter); }
};

// The place of a direct layer among the buffers: it holds nothing, and putting it on screen
// draws the layer.
class DirectPaintBuffer : public QCPAbstractPaintBuffer {
public:
    DirectPaintBuffer(const QSize& size, double devicePixelRatio, DirectLayer* layer)
        : QCPAbstractPaintBuffer(size, devicePixelRatio), layer_(layer) {}

    // A replot draws the layer onto a single pixel, thrown away: QCustomPlot wants a painter,
    // and the items get ready for the view there, as they would for a buffer.
    QCPPainter* startPainting() override { return new QCPPainter(&nowhere_); }
    void draw(QCPPainter* painter) const override {
        if (painter && painter->isActive()) layer_->drawOnScreen(painter);
    }
    void clear(const QColor&) override {}

protected:
    void reallocateBuffer() override { setInvalidated(); }

private:
    DirectLayer* layer_;
    QImage nowhere_{1, 1, QImage::Format_ARGB32_Premultiplied};
};

// The buffer of any layer, through a member pointer: the one standard way to read a protected
// member of an object of the base class.
struct LayerInsides : QCPLayer {
    using QCPLayer::mPaintBuffer;
};

QCPAbstractPaintBuffer* bufferOf(const QCPLayer& layer) {
    return (layer.*(&LayerInsides::mPaintBuffer)).toStrongRef().data();
}

SparsePaintBuffer* sparseBufferOf(const QCPLayer& layer) {
    return dynamic_cast<SparsePaintBuffer*>(bufferOf(layer));
}

}  // namespace

// Laying a text out costs more than the rest of a replot of the labels, so the box is kept for as
// long as the text, its font and its alignment stay.
QSize LayeredPlot::TextBoxes::of(const QCPItemText& item) {
    Box& box = boxes_[&item];
    if (box.text != item.text() || box.font != item.font() ||
        box.alignment != item.textAlignment()) {
        box = {item.text(), item.font(), item.textAlignment(), {}};
        box.size =
            QFontMetrics(box.font)
                .boundingRect(QRect(), Qt::TextDontClip | static_cast<int>(box.alignment), box.text)
                .size();
    }
    return box.size;
}

namespace {

// A circle about the text's anchor that holds its box whatever the alignment and rotation (the
// anchor lies within the box or on its edge), with its frame's pen and the glyphs' overhang.
QRegion textArea(const QCPItemText& text, QSize box, const QRect& plot) {
    const QMargins padding = text.padding();
    const double reach = std::hypot(box.width() + padding.left() + padding.right(),
                                    box.height() + padding.top() + padding.bottom()) +
                         text.pen().widthF() + 4;
    const QPointF at = text.position->pixelPosition();
    return pixelsWithin(QRectF(at - QPointF(reach, reach), at + QPointF(reach, reach)), plot);
}

}  // namespace

void LayeredPlot::addPaintableLayer(const char* name, QCPLayer* other, LayerInsertMode mode) {
    insertLayer<PaintableLayer>(name, other, mode);
}

void LayeredPlot::addDirectLayer(const char* name, QCPLayer* other, LayerInsertMode mode) {
    insertLayer<DirectLayer>(name, other, mode);
}

// QCustomPlot::addLayer makes a plain QCPLayer; this inserts one of ours the same way.
template <typename Layer>
void LayeredPlot::insertLayer(const char* name, QCPLayer* other, LayerInsertMode mode) {
    const int index = other->index() + (mode == limAbove ? 1 : 0);
    mLayers.insert(index, new Layer(this, QString::fromLatin1(name)));
    updateLayerIndices();
}

// QCustomPlot makes its buffers itself and keeps those it has, so ours take their places in its
// list; a second set-up points every layer at its new buffer. A buffered layer has a buffer of
// its own.
void LayeredPlot::makePaintBuffers() {
    setupPaintBuffers();
    std::map<QCPAbstractPaintBuffer*, DirectLayer*> directLayers;
    for (QCPLayer* layer : std::as_const(mLayers))
        if (auto* direct = dynamic_cast<DirectLayer*>(layer))
            directLayers[bufferOf(*layer)] = direct;
    for (QSharedPointer<QCPAbstractPaintBuffer>& buffer : mPaintBuffers) {
        const auto direct = directLayers.find(buffer.data());
        if (direct != directLayers.end())
            buffer.reset(
                new DirectPaintBuffer(buffer->size(), buffer->devicePixelRatio(), direct->second));
        else
            buffer.reset(new SparsePaintBuffer(buffer->size(), buffer->devicePixelRatio()));
    }
    setupPaintBuffers();
}

bool LayeredPlot::paintOnBuffer(QCPLayer* layer, const QRegion& changed,
                                const std::function<void(QCPPainter&)>& paint) {
    auto* paintable = dynamic_cast<PaintableLayer*>(layer);
    if (!paintable) return false;
    announcePaintedArea(*layer);
    if (!paintable->paintOnBuffer(paint)) return false;
    if (SparsePaintBuffer* buffer = sparseBufferOf(*layer)) buffer->emptied(changed);
    return true;
}

void LayeredPlot::replotLayer(QCPLayer* layer) {
    announcePaintedArea(*layer);
    layer->replot();
}

void LayeredPlot::updateLayout() {
    QCustomPlot::updateLayout();
    for (const auto& [buffer, area] : paintedAreas()) buffer->announce(area);
}

// QCustomPlot fills the whole plot with its background brush before it puts the buffers on
// screen. Where an item of a direct layer covers the screen with an opaque picture, that fill is
// left out: the rest is filled here, and QCustomPlot paints with no brush.
void LayeredPlot::paintEvent(QPaintEvent* event) {
    const QRegion covered = opaqueAreas();
    if (covered.isEmpty() || mBackgroundBrush.style() == Qt::NoBrush) {
        QCustomPlot::paintEvent(event);
        return;
    }
    {
        // Rectangle by rectangle: a clip region would make the fill visit every row.
        QPainter painter(this);
        for (const QRect& uncovered : QRegion(mViewport).subtracted(covered))
            painter.fillRect(uncovered, mBackgroundBrush);
    }
    backgroundAside_ = std::exchange(mBackgroundBrush, QBrush(Qt::NoBrush));
    QCustomPlot::paintEvent(event);
    mBackgroundBrush = *std::exchange(backgroundAside_, std::nullopt);
}

QRegion LayeredPlot::opaqueAreas() const {
    QRegion covered;
    for (const QCPLayer* layer : std::as_const(mLayers)) {
        if (!layer->visible() || !dynamic_cast<const DirectLayer*>(layer)) continue;
        for (const QCPLayerable* layerable : layer->children())
            if (const auto* opaque = dynamic_cast<const OpaqueArea*>(layerable);
                opaque && layerable->realVisibility())
                covered |= opaque->opaqueArea();
    }
    return covered;
}

// A buffer may hold several layers. With `only`, that buffer's alone: a tick's paint asks for
// its own layer's, and the other layers' items need not be asked.
std::map<SparsePaintBuffer*, QRegion> LayeredPlot::paintedAreas(
    const SparsePaintBuffer* only) const {
    std::map<SparsePaintBuffer*, QRegion> areas;
    for (const QCPLayer* layer : std::as_const(mLayers)) {
        SparsePaintBuffer* buffer = sparseBufferOf(*layer);
        if (buffer && (!only || buffer == only)) areas[buffer] |= paintedArea(*layer);
    }
    return areas;
}

QRegion LayeredPlot::paintedArea(const QCPLayer& layer) const {
    QRegion area;
    if (!layer.visible()) return area;
    for (const QCPLayerable* layerable : layer.children()) area |= paintedArea(*layerable);
    return area;
}

// What QCustomPlot's own elements paint, for those that the plot uses: a layout grid paints
// nothing of its own, an axis rectangle only its background, the selection rectangle only
// while it is being dragged out.
QRegion LayeredPlot::paintedArea(const QCPLayerable& layerable) const {
    if (!layerable.realVisibility() || dynamic_cast<const QCPLayoutGrid*>(&layerable))
        return QRegion();
    if (const auto* known = dynamic_cast<const PaintedArea*>(&layerable))
        return known->paintedArea();
    if (const auto* text = dynamic_cast<const QCPItemText*>(&layerable))
        return textArea(*text, textBoxes_.of(*text), viewport());
    if (const auto* rect = dynamic_cast<const QCPAxisRect*>(&layerable);
        rect && rect->background().isNull() && rect->backgroundBrush().style() == Qt::NoBrush)
        return QRegion();
    if (const auto* selection = dynamic_cast<const QCPSelectionRect*>(&layerable);
        selection && !selection->isActive())
        return QRegion();
    return viewport();
}

std::optional<QColor> LayeredPlot::plainBackdropUnder(const QCPLayer& layer,
                                                      const QRect& rect) const {
    const QBrush& background = backgroundAside_ ? *backgroundAside_ : mBackgroundBrush;
    const QColor colour = background.color();
    if (background.style() != Qt::SolidPattern || colour.alpha() != 255 ||
        !mBackgroundPixmap.isNull())
        return std::nullopt;
    for (int below = 0; below < layer.index(); ++below)
        if (paintedArea(*mLayers.at(below)).intersects(rect)) return std::nullopt;
    return colour;
}

// The whole buffer is announced, since a single layer's redraw clears its buffer whole.
void LayeredPlot::announcePaintedArea(const QCPLayer& layer) {
    SparsePaintBuffer* buffer = sparseBufferOf(layer);
    if (!buffer) return;
    buffer->announce(paintedAreas(buffer)[buffer]);
}
