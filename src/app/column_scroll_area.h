#pragma once
// A column of widgets that scrolls up and down when the window is too short for it, and is
// otherwise the plain column: no frame, no margin, no background and no scroll bar of its own,
// and it asks its layout for the column's own sizes, so a column that fits looks and lays out
// exactly as one laid out without it. The vertical scroll bar shows only while the column does
// not fit; the area is then wider by the bar, so the column never loses width to it.
// GUI thread only.

#include <QScrollArea>

class QLayout;

class ColumnScrollArea : public QScrollArea {
    Q_OBJECT
public:
    // Lays `column` out on the area's inner widget; the column keeps its contents and order.
    explicit ColumnScrollArea(QLayout* column);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // How narrow the area can be at the given height: the column's minimum width, and the
    // scroll bar's where the column does not fit that height.
    int minimumWidthAt(int height) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool columnFits(int height) const;
    // The width the vertical scroll bar adds beside the column: none where the column fits.
    int scrollBarWidth(bool fits) const;

    bool fitted_ = true;
};
