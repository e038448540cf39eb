#pragma once
// QCustomPlot's insides, in one place. QCustomPlot gives every buffered layer a paint buffer,
// clears and redraws them all on every replot and blends them all onto the screen whole. Here:
//   - a tick of the live view paints its change straight onto a layer's paint buffer and puts
//     only those pixels on screen, where QCustomPlot would redraw the whole layer;
//   - every buffer is a SparsePaintBuffer, which clears and puts on screen only the region its
//     layers paint;
//   - a direct layer has no buffer at all: its items draw straight onto the screen at every
//     paint, for an item that keeps its own picture, which a buffer would only copy.
// QCustomPlot 2.1 has no public way to do any of it: a layer's buffer
// (QCPLayer::mPaintBuffer), the plot's lists of layers and buffers (QCustomPlot::mLayers,
// mPaintBuffers) and the buffers' set-up and validity (setupPaintBuffers,
// hasInvalidatedPaintBuffers) are protected. This class is the only code that touches them.
//
// Being insides, they may change in any release. The build accepts only the QCustomPlot version
// this class was written against (the version check in src/plot/CMakeLists.txt), so that an
// upgrade fails there rather than drawing wrong; read this class against the new version's
// sources before moving the pin.
//
// GUI thread only.

#include <qcustomplot.h>

#include <QRegion>
#include <functional>
#include <map>
#include <optional>

class SparsePaintBuffer;

// An item of ours that can tell which widget pixels its drawing may touch in the current view,
// so that its layer's buffer is cleared and put on screen there alone. A visible item of any
// other kind that LayeredPlot does not know counts as painting the whole plot.
class PaintedArea {
public:
    virtual QRegion paintedArea() const = 0;

protected:
    ~PaintedArea() = default;
};

// An item of a direct layer that can tell which widget pixels its next paint covers with opaque
// pixels, whatever lies under them: the plot's background need not be painted there first.
class OpaqueArea {
public:
    virtual QRect opaqueArea() const = 0;

protected:
    ~OpaqueArea() = default;
};

// The pixels of `area` within `bounds`: an area far off the plot, at a deep zoom, is cut before
// it is converted to whole pixels, so that it cannot overflow them.
inline QRect pixelsWithin(const QRectF& area, const QRect& bounds) {
    return area.intersected(QRectF(bounds)).toAlignedRect();
}

class LayeredPlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit LayeredPlot(QWidget* parent = nullptr) : QCustomPlot(parent) {}

    // The one colour the screen shows under `layer` within `rect`: the plot's background, when it
    // is an opaque colour without a picture and no layer below paints there. An item of a
    // direct layer can then keep an opaque picture, which is copied onto the screen where a
    // transparent one would be blended.
    std::optional<QColor> plainBackdropUnder(const QCPLayer& layer, const QRect& rect) const;

protected:
    // Adds a layer next to `other` whose buffer paintOnBuffer can paint on, once the layer is
    // buffered and its buffer exists.
    void addPaintableLayer(const char* name, QCPLayer* other, LayerInsertMode mode);
    // Adds a layer next to `other` that is drawn straight onto the screen, once it is buffered
    // (so that it has a place of its own among the buffers) and its buffers are made.
    void addDirectLayer(const char* name, QCPLayer* other, LayerInsertMode mode);
    // Makes the buffers of the buffered layers now rather than at the first replot, all of them
    // sparse or direct. Called once the layers are all there.
    void makePaintBuffers();
    // Whether a buffer must be redrawn before it shows the plot: before the first replot, and
    // after a resize.
    bool paintBuffersInvalid() { return hasInvalidatedPaintBuffers(); }
    // Paints onto the buffer of a layer made by addPaintableLayer, which the painting leaves as
    // a redraw of the layer would, changing no pixel outside `changed`. False, painting nothing,
    // when the layer is of another kind or has no buffer.
    bool paintOnBuffer(QCPLayer* layer, const QRegion& changed,
                       const std::function<void(QCPPainter&)>& paint);
    // Redraws one buffered layer on its own.
    void replotLayer(QCPLayer* layer);
    // Each replot lays the plot out first; the buffers learn there where their layers will paint.
    void updateLayout() override;
    // QCustomPlot's paint, without its fill of the background where an opaque item covers it.
    void paintEvent(QPaintEvent* event) override;

private:
    template <typename Layer>
    void insertLayer(const char* name, QCPLayer* other, LayerInsertMode mode);
    std::map<SparsePaintBuffer*, QRegion> paintedAreas(
        const SparsePaintBuffer* only = nullptr) const;
    QRegion paintedArea(const QCPLayer& layer) const;
    QRegion opaqueAreas() const;
    QRegion paintedArea(const QCPLayerable& layerable) const;
    void announcePaintedArea(const QCPLayer& layer);

    // The size of each text item's laid-out text.
    class TextBoxes {
    public:
        QSize of(const QCPItemText& item);

    private:
        struct Box {
            QString text;
            QFont font;
            Qt::Alignment alignment;
            QSize size;
        };
        std::map<const QCPItemText*, Box> boxes_;
    };
    mutable TextBoxes textBoxes_;
    // The plot's background brush while a paint has put it aside.
    std::optional<QBrush> backgroundAside_;
};
