#include "layered_plot.h"

#include <memory>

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

}  // namespace

// QCustomPlot::addLayer makes a plain QCPLayer; this inserts one of ours the same way.
void LayeredPlot::addPaintableLayer(const char* name, QCPLayer* other, LayerInsertMode mode) {
    const int index = other->index() + (mode == limAbove ? 1 : 0);
    mLayers.insert(index, new PaintableLayer(this, QString::fromLatin1(name)));
    updateLayerIndices();
}

bool LayeredPlot::paintOnBuffer(QCPLayer* layer, const std::function<void(QCPPainter&)>& paint) {
    auto* paintable = dynamic_cast<PaintableLayer*>(layer);
    return paintable && paintable->paintOnBuffer(paint);
}
