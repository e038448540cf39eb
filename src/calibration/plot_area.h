#pragma once
// The calibration plot: a QCustomPlot with hidden axes whose view never leaves 1..1023.

#include <qcustomplot.h>

class PlotArea : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr double VIEW_MIN = 1.0;
    static constexpr double VIEW_MAX = 1023.0;

    explicit PlotArea(QWidget* parent = nullptr);

private:
    void keepInsideViewLimits(QCPAxis* axis, const QCPRange& range);
};
