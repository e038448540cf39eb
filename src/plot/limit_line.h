#pragma once
// A draggable infinite line of the calibration plot: a vertical line stands at an X value, a
// horizontal one at a Y value. The line always lies within its bounds. The program moves it with
// setPosition; the user drags it through PlotArea, which hands it the drag as a DraggableItem, and
// the drag goes through the same path. Every change of position is told at once through
// positionChanged (handlers run before the move returns); dragFinished comes once at the end of a
// user's drag and never for a move by program. GUI thread only.

#include <qcustomplot.h>

#include "draggable_item.h"
#include "layered_plot.h"

class PlotArea;

class LimitLine : public QCPAbstractItem, public PaintedArea, public DraggableItem {
    Q_OBJECT
public:
    enum class Orientation { Vertical, Horizontal };

    LimitLine(PlotArea* plot, Orientation orientation, double position, const QPen& pen);

    Orientation orientation() const { return orientation_; }
    double position() const { return position_; }
    double spanFrom() const { return spanFrom_; }
    double spanTo() const { return spanTo_; }

    // The positioning operation: clamps into the bounds, then takes the value and notifies only
    // if it differs from the current position. That a move to the same place notifies nothing is
    // what ends every cascade of pushes between neighbouring lines.
    void setPosition(double position);
    // From now on every position is clamped into [minimum, maximum], the current one included.
    void setBounds(double minimum, double maximum);
    // Draws a horizontal line only between these fractions of the view's width, from its left.
    void setSpan(double fromFraction, double toFraction);
    // Shadows QCPLayerable::setVisible so that the change gets drawn. A hidden line cannot be
    // grabbed but still moves and notifies.
    void setVisible(bool visible);
    // A warning about where the line stands: while there is one, the line is drawn dotted and
    // the warning is its tool tip. Empty: none.
    void setWarning(const QString& warning);
    const QString& warning() const { return warning_; }

    bool grabbable() const override { return visible(); }
    double pixelDistance(const QPointF& pixel) const override;
    Qt::CursorShape dragCursor() const override;
    QString toolTip() const override { return warning_; }
    void startDrag(const QPointF& pixel) override;
    void dragTo(const QPointF& pixel) override;
    void finishDrag() override;

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QRegion paintedArea() const override;

signals:
    void positionChanged(LimitLine* line);
    void dragFinished(LimitLine* line);

protected:
    void draw(QCPPainter* painter) override;

private:
    // The plot value along this line's axis under a widget point.
    double valueAt(const QPointF& pixel) const;
    QCPAxis* valueAxis() const;
    QLineF pixelSegment() const;
    void redrawSoon();

    PlotArea* plot_;
    Orientation orientation_;
    double position_;
    double minimum_;
    double maximum_;
    double spanFrom_ = 0.0;
    double spanTo_ = 1.0;
    QPen pen_;
    QString warning_;
    // Plot units from the pointer to the line while it is dragged, so that it does not jump on
    // the press.
    double grabOffset_ = 0.0;
};
