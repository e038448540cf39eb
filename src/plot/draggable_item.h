#pragma once
// What the plot area needs of an item that the user can grab and drag with the mouse, so that the
// plot area knows no item's class: a left press within reach of a grabbable item starts a drag of
// the nearest one, the pointer's moves carry it along, the release ends it; resting over it shows
// its tool tip. The item keeps its own
// drag state (where on it the press landed). Like PaintedArea, implemented beside
// QCPAbstractItem by our own items. GUI thread only.

#include <QPointF>
#include <QString>
#include <Qt>

class DraggableItem {
public:
    // Whether a press may grab it now (a hidden item may not).
    virtual bool grabbable() const = 0;
    // Distance in pixels from a widget point to the item as drawn.
    virtual double pixelDistance(const QPointF& pixel) const = 0;
    // The cursor that shows, over the item, which way it can be dragged.
    virtual Qt::CursorShape dragCursor() const = 0;
    // What the tool tip says over the item; empty: none shows.
    virtual QString toolTip() const = 0;

    // A press at `pixel` grabbed it.
    virtual void startDrag(const QPointF& pixel) = 0;
    // The pointer, still pressed, moved to `pixel`.
    virtual void dragTo(const QPointF& pixel) = 0;
    // The press that grabbed it was released; comes once per drag.
    virtual void finishDrag() = 0;

protected:
    ~DraggableItem() = default;
};
