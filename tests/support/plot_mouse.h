#pragma once
// Real mouse events on the calibration plot's pixels, for dragging its limit lines. For targets
// that link the calibration library.

#include <QMouseEvent>
#include <QTest>

#include "plot/limit_line.h"
#include "plot/plot_area.h"

// The widget pixel of a point in plot units; valid once the plot has been laid out (replotted).
inline QPoint pixelAt(const PlotArea& plot, double x, double y) {
    return QPointF(plot.xAxis->coordToPixel(x), plot.yAxis->coordToPixel(y)).toPoint();
}

// A pixel on the line, at `along` plot units along it.
inline QPoint pixelOn(const PlotArea& plot, const LimitLine* line, double along) {
    return line->orientation() == LimitLine::Orientation::Vertical
               ? pixelAt(plot, line->position(), along)
               : pixelAt(plot, along, line->position());
}

inline void press(QWidget* widget, QPoint at) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// QTest::mouseMove carries no buttons; a drag needs the left button held.
inline void moveMouse(QWidget* widget, QPoint to, Qt::MouseButtons held) {
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, held,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

inline void release(QWidget* widget, QPoint at) {
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}
