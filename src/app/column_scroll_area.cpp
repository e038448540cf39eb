#include "column_scroll_area.h"

#include <QLayout>
#include <QScrollBar>

ColumnScrollArea::ColumnScrollArea(QLayout* column) {
    auto* content = new QWidget();
    // Nested in the window's layout the column had no margins; as the layout of a widget of its
    // own it would get the style's.
    column->setContentsMargins(0, 0, 0, 0);
    content->setLayout(column);
    setWidget(content);
    setWidgetResizable(true);
    content->setAutoFillBackground(false);  // setWidget() turns it on; the window's shows through
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Shares the spare width with the plot as the plain column did; a scroll area would take it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus);  // the Tab order stays that of the column's buttons
}

QSize ColumnScrollArea::sizeHint() const {
    return widget()->sizeHint() + QSize(scrollBarWidth(fitted_), 0);
}

// As narrow as the column, as short as a scroll area can be.
QSize ColumnScrollArea::minimumSizeHint() const {
    return {widget()->minimumSizeHint().width() + scrollBarWidth(fitted_),
            QScrollArea::minimumSizeHint().height()};
}

int ColumnScrollArea::minimumWidthAt(int height) const {
    return widget()->minimumSizeHint().width() + scrollBarWidth(columnFits(height));
}

void ColumnScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    const bool fits = columnFits(viewport()->height());
    if (fits == fitted_) return;
    fitted_ = fits;
    updateGeometry();  // the scroll bar comes or goes: ask for its width, or give it back
}

// The area has no frame and no horizontal scroll bar: the column gets the area's whole height.
bool ColumnScrollArea::columnFits(int height) const {
    return widget()->minimumSizeHint().height() <= height;
}

int ColumnScrollArea::scrollBarWidth(bool fits) const {
    return fits ? 0 : verticalScrollBar()->sizeHint().width();
}
