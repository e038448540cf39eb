#include "window_placement.h"

#include <QLayout>
#include <QScreen>
#include <algorithm>

#include "column_scroll_area.h"
#include "my_widget.h"
#include "plot/plot_area.h"

namespace {

// The window's size around a square plot of the given side and the column beside it.
QSize windowAroundPlot(const MyWidget& window, int side) {
    const QLayout& layout = *window.layout();
    const QMargins margins = layout.contentsMargins();
    return {margins.left() + side + layout.spacing() + window.columnArea->minimumWidthAt(side) +
                margins.right(),
            margins.top() + side + margins.bottom()};
}

// Room for a window manager's borders and title bar, which are not known before the window is
// first shown.
constexpr QSize FRAME_ALLOWANCE(10, 40);

// A screen too small for the plot's minimum side lowers the minimum to the largest square for
// which the window, with its frame, fits the available area.
int plotSideThatFits(MyWidget& window, const QRect& available) {
    const QSize wanted = windowAroundPlot(window, MyWidget::PLOT_MINIMUM_SIDE) + FRAME_ALLOWANCE;
    const int excess =
        std::max(wanted.width() - available.width(), wanted.height() - available.height());
    if (excess <= 0) return MyWidget::PLOT_MINIMUM_SIDE;
    const int side = std::max(MyWidget::PLOT_MINIMUM_SIDE - excess, 0);
    window.graphWidget->setMinimumSize(side, side);
    return side;
}

void placeRestored(MyWidget& window, const QRect& available) {
    const QSize size = windowAroundPlot(window, plotSideThatFits(window, available));
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(available.center());
    window.resize(size);
    window.move(placed.topLeft());
}

}  // namespace

void showMainWindow(MyWidget& window) {
    placeRestored(window, window.screen()->availableGeometry());
    window.showMaximized();
}
