#pragma once
// The stick's trace: a polyline through the whole position history, in recording order.
//
// A day of ticks (1.7 million points) is far too much to stroke again on every tick, or on every
// step of a pan, so the trace keeps what it has drawn:
//   - a raster of plot space (TraceRaster) with every cell the trace has passed through, the
//     same size however long the history;
//   - the picture at the whole plot (the view limits on both axes), stroked segment by segment
//     as the points come, so that it is exactly what stroking the whole history gives; it is
//     kept up while the view is zoomed, so that zooming out again shows it as it was;
//   - while the view is zoomed or panned, the picture at that view, made anew whenever the view
//     changes, then stroked segment by segment like the other.
// A new picture (a zoom, a pan step, a resize) is stroked from the history when the history is
// short, and painted from the raster otherwise, in time proportional to the picture and not to
// the history.
//
// The trace's layer has no buffer: the picture for the view is drawn straight onto the screen at
// every paint. Where only the plot's background colour lies under the trace, the picture is
// filled with it and copied onto the screen, which costs less than blending a transparent one. A
// tick strokes the new segments onto the pictures and the raster and repaints only the pixels they
// changed. A segment between two equal points is never drawn, so a resting stick costs nothing.
//
// GUI thread only.

#include <qcustomplot.h>

#include <QImage>
#include <optional>

#include "plot_area.h"
#include "position_history.h"
#include "trace_raster.h"

class Trace : public QCPAbstractItem, public OpaqueArea {
    Q_OBJECT
public:
    // A new picture is stroked from the history up to this many points (well under a
    // millisecond), and painted from the raster beyond.
    static constexpr std::size_t STROKED_REBUILD_LIMIT = 4096;

    Trace(PlotArea* plot, const PositionHistory& history);

    // Draws the points recorded since the last call, or starts over after the history was
    // cleared, and puts on screen only the pixels that changed.
    void catchUp();

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    // The view's rectangle, as far as a paint shows it, while the picture shown is opaque.
    QRect opaqueArea() const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    struct Picture {
        // At least as large as the view's rectangle; the picture is its top-left part.
        QImage image;
        PlotView view;
        // The opaque colour under the trace, which an opaque picture is filled with; nothing
        // for a transparent picture.
        std::optional<QColor> backdrop;
        bool shows(const PlotView& otherView, const std::optional<QColor>& otherBackdrop) const {
            return !image.isNull() && view == otherView && backdrop == otherBackdrop;
        }
        // The picture's size in the image's pixels.
        QSize pixels() const { return (QSizeF(view.rect.size()) * view.pixelRatio).toSize(); }
        void clear() { image.fill(backdrop.value_or(QColor(Qt::transparent))); }
    };
    // Plot-space bounds of the segments drawn in one go.
    struct Bounds {
        QPointF low;
        QPointF high;
    };

    bool historyCleared() const { return history_.clears != drawnClears_; }
    void startOver();
    const Picture& pictureFor(const PlotView& view);
    Picture freshPicture(const PlotView& view, const std::optional<QColor>& backdrop,
                         QImage old) const;
    static Picture blankPicture(const PlotView& view, const std::optional<QColor>& backdrop,
                                QImage image);
    std::optional<Bounds> drawNewSegments();
    void strokeSegments(Picture& picture, std::size_t from, std::size_t to) const;
    QPointF pointAt(std::size_t index) const;
    QRect changedPixels(const PlotView& view, const Bounds& bounds) const;

    PlotArea* plot_;
    const PositionHistory& history_;
    QPen pen_;
    TraceRaster raster_;
    Picture wholePlot_;
    Picture zoomed_;
    // Points already in the raster and the pictures.
    std::size_t drawnPoints_ = 0;
    std::uint64_t drawnClears_ = 0;
};
