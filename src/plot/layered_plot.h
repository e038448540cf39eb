#pragma once
// QCustomPlot's insides, in one place. A tick of the live view paints its change straight onto
// a layer's paint buffer and puts only those pixels on screen, where QCustomPlot would redraw the
// whole layer. QCustomPlot 2.1 has no public way to do that: a layer's buffer
// (QCPLayer::mPaintBuffer), the plot's list of layers (QCustomPlot::mLayers, to add a layer of
// our own kind) and the buffers' set-up and validity (setupPaintBuffers,
// hasInvalidatedPaintBuffers) are protected. This class is the only code that touches them.
//
// Being insides, they may change in any release. The build accepts only the QCustomPlot version
// this class was written against (the version check in src/plot/CMakeLists.txt), so that an
// upgrade fails there rather than drawing wrong; read this class against the new version's
// sources before moving the pin.
//
// GUI thread only.

#include <qcustomplot.h>

#include <functional>

class LayeredPlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit LayeredPlot(QWidget* parent = nullptr) : QCustomPlot(parent) {}

protected:
    // Adds a layer next to `other` whose buffer paintOnBuffer can paint on, once the layer is
    // buffered and its buffer exists.
    void addPaintableLayer(const char* name, QCPLayer* other, LayerInsertMode mode);
    // Makes the buffers of the buffered layers now rather than at the first replot.
    void makePaintBuffers() { setupPaintBuffers(); }
    // Whether a buffer must be redrawn before it shows the plot: before the first replot, and
    // after a resize.
    bool paintBuffersInvalid() { return hasInvalidatedPaintBuffers(); }
    // Paints onto the buffer of a layer made by addPaintableLayer. False, painting nothing, when
    // the layer is of another kind or has no buffer.
    static bool paintOnBuffer(QCPLayer* layer, const std::function<void(QCPPainter&)>& paint);
};
