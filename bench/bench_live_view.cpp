// Times one live-view tick of the real window on a 1000 x 1000 plot with a long position
// history, the stick moving on every tick, against the straightforward way of drawing the
// trace: the whole history handed to a QCPCurve and the plot replotted.
//
// Run: QT_QPA_PLATFORM=offscreen build/release/bench/bench_live_view [--short]
// --short times only a few ticks per size and asserts no figure: CI runs it so that the
// benchmark keeps building and running, on a machine whose timings mean nothing.

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "adapter/adapter_link.h"
#include "app/my_widget.h"
#include "plot/plot_area.h"
#include "simulator/simulated_adapter.h"

namespace {

constexpr int PLOT_SIZE = 1000;

// How many ticks are timed per history size.
struct TickCounts {
    int liveView;
    int baseline;
};
constexpr TickCounts FULL_RUN{200, 15};
constexpr TickCounts SHORT_RUN{3, 2};

// A stick wandering over the whole plot, never resting: point i of a Lissajous figure.
QPoint stickAt(std::size_t i) {
    const double t = static_cast<double>(i) * 0.05;
    return {static_cast<int>(512 + 480 * std::sin(t * 1.3)),
            static_cast<int>(512 + 480 * std::sin(t * 0.7 + 1.0))};
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Milliseconds per tick of the window's live view with `points` points already recorded.
double timeLiveViewTick(std::size_t points, int ticks) {
    MyWidget window(std::make_unique<SimulatedHidAccess>(0));
    for (QTimer* timer : {window.timer, window.timer2, window.timer3}) timer->stop();
    window.graphWidget->setFixedSize(PLOT_SIZE, PLOT_SIZE);
    window.show();
    for (std::size_t i = 0; i < points; ++i) {
        const QPoint p = stickAt(i);
        window.positionHistory.append(static_cast<std::uint16_t>(p.x()),
                                      static_cast<std::uint16_t>(p.y()));
    }
    window.graphWidget->replot();  // the first full drawing is not a tick's work
    QCoreApplication::processEvents();

    std::vector<double> samples;
    QElapsedTimer clock;
    for (int tick = 0; tick < ticks; ++tick) {
        const QPoint p = stickAt(points + static_cast<std::size_t>(tick));
        window.link->state().AXISX = static_cast<std::uint16_t>(p.x());
        window.link->state().AXISY = static_cast<std::uint16_t>(p.y());
        clock.start();
        window.DVPupdate_plot_data();
        window.graphWidget->repaint();
        samples.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}

// Milliseconds per tick when the whole history goes to a QCPCurve and the plot is replotted.
double timeCurveBaselineTick(std::size_t points, int ticks) {
    QCustomPlot plot;
    plot.setFixedSize(PLOT_SIZE, PLOT_SIZE);
    plot.xAxis->setRange(1, 1023);
    plot.yAxis->setRange(1, 1023);
    auto* curve = new QCPCurve(plot.xAxis, plot.yAxis);
    curve->setPen(QPen(QColor(210, 0, 0), 1));
    plot.show();
    QVector<double> xs, ys;
    for (std::size_t i = 0; i < points; ++i) {
        const QPoint p = stickAt(i);
        xs.append(p.x());
        ys.append(p.y());
    }
    std::vector<double> samples;
    QElapsedTimer clock;
    for (int tick = 0; tick < ticks; ++tick) {
        const QPoint p = stickAt(points + static_cast<std::size_t>(tick));
        clock.start();
        xs.append(p.x());
        ys.append(p.y());
        curve->setData(xs, ys);
        plot.replot();
        plot.repaint();
        samples.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool shortRun = QCoreApplication::arguments().contains(QStringLiteral("--short"));
    const TickCounts ticks = shortRun ? SHORT_RUN : FULL_RUN;
    const std::size_t sizes[] = {1'000, 100'000, 1'000'000};
    double liveView[3] = {};
    double baseline[3] = {};
    std::printf("%12s %18s %22s\n", "history", "live view tick ms", "QCPCurve baseline ms");
    for (int i = 0; i < 3; ++i) {
        liveView[i] = timeLiveViewTick(sizes[i], ticks.liveView);
        baseline[i] = timeCurveBaselineTick(sizes[i], ticks.baseline);
        std::printf("%12zu %18.3f %22.3f\n", sizes[i], liveView[i], baseline[i]);
    }
    const double ratio = liveView[2] / liveView[0];
    std::printf("live view: 1M / 1k tick time ratio = %.2f (%s)\n", ratio,
                shortRun ? "not checked in a short run" : "must be at most 1.5");
    std::printf("speed-up over the QCPCurve baseline at 1M points = %.0fx\n",
                baseline[2] / liveView[2]);
    return shortRun || ratio <= 1.5 ? 0 : 1;
}
