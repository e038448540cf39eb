// The live view against the baseline a user of QCustomPlot would write (the whole history in a
// QCPCurve fed with addData, antialiasing off, axes hidden, replotted on every change), and the
// report intake on its own:
//   - one live-view tick with the stick moving, on a 1000 x 1000 plot, with a history of 1
//     thousand, 100 thousand and 1 million points;
//   - one view change (a resize, one step of a pan, one notch of the wheel) with a history of
//     1 thousand, 10 thousand (a usual calibration session), 100 thousand and 1.7 million points
//     (a day of ticks);
//   - the report intake: reports handled per second, each echoed and decoded in order.
// Every timing runs to the screen: the event loop paints what the change asked for before the
// clock stops. Cases, sizes and sides take turns, round after round, so that load from elsewhere
// falls on both sides alike; each figure is the median of one batch, the lowest over the rounds.
//
// Run: QT_QPA_PLATFORM=offscreen build/release/bench/bench_live_view [--short]
// The exit status is 1 when the live view is not cheaper than the baseline in a row, or when its
// cost grows with the history: more than 1.5 times from 1 thousand points to 1 million for a
// tick, from 100 thousand to 1.7 million for a view change. Both compare figures of the same run,
// taken turn about under the same load, so a shared machine can still judge them. The time
// budgets and the intake's goal are absolute figures, which load from elsewhere pushes a row past
// by noise: they are printed beside the figures ("within budget", "goal met") and decide nothing.
// --short (for CI) runs fewer rounds and smaller batches and checks no figure: it keeps the
// benchmark building and running on a machine whose timings mean nothing.

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWheelEvent>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/adapter_link.h"
#include "adapter/status_display.h"
#include "app/my_widget.h"
#include "bench_support.h"
#include "plot/plot_area.h"
#include "simulator/simulated_adapter.h"

namespace {

constexpr int PLOT_SIZE = 1000;
constexpr int RESIZE_STEP = 10;
constexpr int PAN_STEP_PX = 5;
constexpr double TICK_BUDGET_MS = 0.05;
// A view change of a usual session's history, and of any history.
constexpr std::size_t SESSION_HISTORY = 10'000;
constexpr double SESSION_VIEW_CHANGE_BUDGET_MS = 1.0;
constexpr double VIEW_CHANGE_BUDGET_MS = 3.0;
constexpr double INTAKE_GOAL_PER_S = 20'000;
constexpr double GROWTH_LIMIT = 1.5;
// A zoomed view to pan and zoom in: the middle of the plot, 2.5 times enlarged.
const QCPRange WORKING_RANGE(300, 700);

enum class Case { Tick, Resize, PanStep, ZoomNotch };
constexpr std::array<Case, 4> CASES{Case::Tick, Case::Resize, Case::PanStep, Case::ZoomNotch};
const char* caseName(Case c) {
    switch (c) {
        case Case::Tick:
            return "one tick, stick moving";
        case Case::Resize:
            return "one view change: resize";
        case Case::PanStep:
            return "one view change: pan step";
        case Case::ZoomNotch:
            return "one view change: zoom notch";
    }
    return "";
}

// A stick wandering over the whole plot, never resting: point i of a Lissajous figure.
QPoint stickAt(std::size_t i) {
    const double t = static_cast<double>(i) * 0.05;
    return {static_cast<int>(512 + 480 * std::sin(t * 1.3)),
            static_cast<int>(512 + 480 * std::sin(t * 0.7 + 1.0))};
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// One side at one history size. Both sides are QCustomPlots, driven by the same events a user's
// mouse and window manager send.
class Side {
public:
    virtual ~Side() = default;
    virtual const char* name() const = 0;

    // Runs what the change queued (a queued replot), then paints the widgets' dirty regions and
    // puts them on the screen now, which Qt would otherwise do on a later pass of the event loop.
    void paintWhatChanged() {
        QCoreApplication::processEvents();
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(plot().window(), &request);
    }

    void prepare(Case c) {
        endPan();
        plot().setFixedSize(PLOT_SIZE, PLOT_SIZE);
        const QCPRange range = c == Case::PanStep || c == Case::ZoomNotch
                                   ? WORKING_RANGE
                                   : QCPRange(PlotArea::VIEW_MIN, PlotArea::VIEW_MAX);
        plot().xAxis->setRange(range);
        plot().yAxis->setRange(range);
        plot().replot();
        paintWhatChanged();
        outward_ = false;
        if (c == Case::PanStep) pressForPan();
    }

    // Whether the run painted the plot, as every run must.
    bool run(Case c) {
        if (!countingPaints_) {
            plot().installEventFilter(&paints_);
            countingPaints_ = true;
        }
        const int paintsBefore = paints_.count;
        switch (c) {
            case Case::Tick:
                tick(stickAt(points_++));
                break;
            case Case::Resize:
                plot().setFixedSize(
                    PLOT_SIZE, plot().height() == PLOT_SIZE ? PLOT_SIZE - RESIZE_STEP : PLOT_SIZE);
                break;
            case Case::PanStep:
                // Away from the press and back again, so that the view stays where it was set.
                outward_ = !outward_;
                panTo(pressedAt_ + QPointF(outward_ ? PAN_STEP_PX : 0, 0));
                break;
            case Case::ZoomNotch:
                outward_ = !outward_;
                wheel(outward_ ? -120 : 120);
                break;
        }
        paintWhatChanged();
        return paints_.count > paintsBefore;
    }

protected:
    explicit Side(std::size_t points) : points_(points) {}
    virtual QCustomPlot& plot() = 0;
    virtual void tick(QPoint stick) = 0;

private:
    QPointF centre() { return QRectF(plot().axisRect()->rect()).center(); }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, plot().mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&plot(), &event);
    }
    void pressForPan() {
        pressedAt_ = centre();
        send(QEvent::MouseButtonPress, pressedAt_, Qt::LeftButton, Qt::LeftButton);
        panning_ = true;
    }
    void panTo(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void endPan() {
        if (!panning_) return;
        send(QEvent::MouseButtonRelease, pressedAt_, Qt::LeftButton, Qt::NoButton);
        panning_ = false;
    }
    void wheel(int angle) {
        const QPointF at = centre();
        QWheelEvent event(at, plot().mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&plot(), &event);
    }

    std::size_t points_;
    PaintCounter paints_;
    bool countingPaints_ = false;
    bool outward_ = false;
    bool panning_ = false;
    QPointF pressedAt_;
};

// The window's live view, its timers stopped, with the history already recorded.
class LiveViewSide : public Side {
public:
    explicit LiveViewSide(std::size_t points)
        : Side(points), window_(std::make_unique<SimulatedHidAccess>(0)) {
        for (QTimer* timer : {window_.timer, window_.timer2, window_.timer3}) timer->stop();
        for (std::size_t i = 0; i < points; ++i) {
            const QPoint p = stickAt(i);
            window_.positionHistory.append(static_cast<std::uint16_t>(p.x()),
                                           static_cast<std::uint16_t>(p.y()));
        }
        window_.show();
        prepare(Case::Tick);
    }
    const char* name() const override { return "ours"; }

protected:
    QCustomPlot& plot() override { return *window_.graphWidget; }
    void tick(QPoint stick) override {
        window_.link->stateForTests().AXISX = static_cast<std::uint16_t>(stick.x());
        window_.link->stateForTests().AXISY = static_cast<std::uint16_t>(stick.y());
        window_.DVPupdate_plot_data();
    }

private:
    MyWidget window_;
};

// The whole history in a QCPCurve, as a user of QCustomPlot would draw it.
class CurveSide : public Side {
public:
    explicit CurveSide(std::size_t points) : Side(points) {
        plot_.setNotAntialiasedElements(QCP::aeAll);
        plot_.xAxis->setVisible(false);
        plot_.yAxis->setVisible(false);
        plot_.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        curve_->setPen(QPen(QColor(210, 0, 0), 1));
        QVector<double> t, x, y;
        for (std::size_t i = 0; i < points; ++i) {
            const QPoint p = stickAt(i);
            t.append(static_cast<double>(i));
            x.append(p.x());
            y.append(p.y());
        }
        curve_->addData(t, x, y, true);
        plot_.show();
        prepare(Case::Tick);
    }
    const char* name() const override { return "baseline"; }

protected:
    QCustomPlot& plot() override { return plot_; }
    void tick(QPoint stick) override {
        curve_->addData(stick.x(), stick.y());
        plot_.replot();
    }

private:
    QCustomPlot plot_;
    QCPCurve* curve_ = new QCPCurve(plot_.xAxis, plot_.yAxis);
};

// Milliseconds per run of the case: the median of a batch that lasts about `batchMs`; a run
// that painted nothing makes the figure infinite.
double timeBatch(Side& side, Case c, double batchMs, int maxRuns) {
    side.prepare(c);
    std::vector<double> samples;
    QElapsedTimer clock;
    double spent = 0;
    bool allPainted = true;
    while (samples.size() < 3 || (spent < batchMs && static_cast<int>(samples.size()) < maxRuns)) {
        clock.start();
        allPainted = side.run(c) && allPainted;
        samples.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        spent += samples.back();
    }
    return allPainted ? bench::median(samples) : std::numeric_limits<double>::infinity();
}

// --- Report intake --------------------------------------------------------------------------

std::vector<std::uint8_t> positionReport(std::uint32_t n) {
    const auto x = static_cast<std::uint16_t>(1 + n % 1000);
    const auto y = static_cast<std::uint16_t>(1 + n / 1000 % 1000);
    return {0,
            15,
            static_cast<std::uint8_t>(y >> 8),
            static_cast<std::uint8_t>(y),
            static_cast<std::uint8_t>(x >> 8),
            static_cast<std::uint8_t>(x),
            0,
            0,
            0};
}

// Reports per second through the whole way in: the simulated adapter's reader thread, the
// queue to the GUI thread, the echo (to /dev/null) and the decoding. A producer thread delivers
// bursts smaller than the intake's queue, so nothing is dropped; the burst counts as handled
// when the adapter state holds its last position.
double intakeReportsPerSecond(int bursts, std::uint32_t burstSize) {
    SimulatedHidAccess hid;
    SilentStatusDisplay status;
    AdapterLink link(hid, status);
    link.commonCheckConnection();
    if (!bench::runEventLoopUntil([&] { return link.identityReplied() && !link.isBusy(); },
                                  std::chrono::seconds(20)))
        return 0;
    std::vector<double> rates;
    std::uint32_t next = 0;
    for (int burst = 0; burst < bursts; ++burst) {
        const std::uint32_t first = next;
        next += burstSize;
        const std::vector<std::uint8_t> last = positionReport(next - 1);
        QElapsedTimer clock;
        clock.start();
        std::thread producer([&] {
            for (std::uint32_t n = first; n < next; ++n) hid.adapter().deliver(positionReport(n));
        });
        const auto handled = [&] {
            const AdapterState& state = link.state();
            return state.AXISX == (last[4] << 8 | last[5]) &&
                   state.AXISY == (last[2] << 8 | last[3]);
        };
        while (!handled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        rates.push_back(burstSize / (static_cast<double>(clock.nsecsElapsed()) / 1e9));
        producer.join();
    }
    return *std::max_element(rates.begin(), rates.end());
}

// --- Measurement and verdict ----------------------------------------------------------------

const std::vector<std::size_t> TICK_SIZES{1'000, 100'000, 1'000'000};
const std::vector<std::size_t> VIEW_SIZES{1'000, 10'000, 100'000, 1'700'000};

const std::vector<std::size_t>& sizesFor(Case c) {
    return c == Case::Tick ? TICK_SIZES : VIEW_SIZES;
}

double budgetMs(Case c, std::size_t size) {
    if (c == Case::Tick) return TICK_BUDGET_MS;
    return size <= SESSION_HISTORY ? SESSION_VIEW_CHANGE_BUDGET_MS : VIEW_CHANGE_BUDGET_MS;
}

struct Figures {
    double ours = std::numeric_limits<double>::infinity();
    double baseline = std::numeric_limits<double>::infinity();
};
using Results = std::map<std::pair<Case, std::size_t>, Figures>;

struct Settings {
    int rounds;
    double batchMs;
    int maxRuns;
};

Results measure(const Settings& settings) {
    std::map<std::size_t, std::pair<std::unique_ptr<Side>, std::unique_ptr<Side>>> sides;
    for (std::size_t size : {1'000UL, 10'000UL, 100'000UL, 1'000'000UL, 1'700'000UL})
        sides[size] = {std::make_unique<LiveViewSide>(size), std::make_unique<CurveSide>(size)};
    Results best;
    for (int round = 0; round < settings.rounds; ++round) {
        for (Case c : CASES) {
            for (std::size_t size : sizesFor(c)) {
                auto& [ours, baseline] = sides[size];
                Figures& figures = best[{c, size}];
                // The side that goes first changes from round to round.
                std::pair<Side*, double*> order[2] = {{ours.get(), &figures.ours},
                                                      {baseline.get(), &figures.baseline}};
                if (round % 2 == 1) std::swap(order[0], order[1]);
                for (auto [side, slot] : order)
                    *slot =
                        std::min(*slot, timeBatch(*side, c, settings.batchMs, settings.maxRuns));
            }
        }
    }
    return best;
}

const char* yesNo(bool b) {
    return b ? "yes" : "NO";
}

// Prints every row; returns whether the live view was cheaper than the baseline in each.
bool reportAgainstBaseline(FILE* out, const Results& best, int rounds) {
    std::fprintf(
        out,
        "\nlive view against a QCPCurve of the whole history (addData, no antialiasing, axes "
        "hidden), %d x %d plot\n%d rounds, each figure the lowest batch median\n\n",
        PLOT_SIZE, PLOT_SIZE, rounds);
    std::fprintf(out, "%-30s %9s %10s %12s %9s %8s %10s %14s\n", "", "history", "ours ms",
                 "baseline ms", "speed-up", "cheaper", "budget ms", "within budget");
    bool cheaperEverywhere = true;
    for (Case c : CASES) {
        for (std::size_t size : sizesFor(c)) {
            const Figures& f = best.at({c, size});
            const double budget = budgetMs(c, size);
            const bool cheaper = f.ours < f.baseline;
            cheaperEverywhere = cheaperEverywhere && cheaper;
            std::fprintf(out, "%-30s %9zu %10.3f %12.3f %8.1fx %8s %10.2f %14s\n", caseName(c),
                         size, f.ours, f.baseline, f.baseline / f.ours, yesNo(cheaper), budget,
                         yesNo(f.ours <= budget));
        }
    }
    return cheaperEverywhere;
}

// Prints how the live view's cost grows with the history; returns whether it stays in bounds.
bool reportGrowth(FILE* out, const Results& best) {
    const auto growth = [&best](Case c, std::size_t small, std::size_t large) {
        return best.at({c, large}).ours / best.at({c, small}).ours;
    };
    double worstViewGrowth = 0;
    for (Case c : {Case::Resize, Case::PanStep, Case::ZoomNotch})
        worstViewGrowth = std::max(worstViewGrowth, growth(c, 100'000, 1'700'000));
    const double tickGrowth = growth(Case::Tick, 1'000, 1'000'000);
    std::fprintf(out,
                 "\ncost against history (at most %.1f): tick 1M / 1k = %.2f, view change 1.7M / "
                 "100k = %.2f at worst\n",
                 GROWTH_LIMIT, tickGrowth, worstViewGrowth);
    return tickGrowth <= GROWTH_LIMIT && worstViewGrowth <= GROWTH_LIMIT;
}

void reportIntake(FILE* out, double reportsPerSecond) {
    std::fprintf(out,
                 "report intake: %.0f reports/s handled, each echoed and decoded (goal %.0f, goal "
                 "met: %s)\n",
                 reportsPerSecond, INTAKE_GOAL_PER_S, yesNo(reportsPerSecond >= INTAKE_GOAL_PER_S));
}

// Prints the exit status and what decided it, and returns it.
int verdict(FILE* out, bool isShort, bool cheaper, bool flat) {
    const int status = isShort || (cheaper && flat) ? 0 : 1;
    if (isShort)
        std::fprintf(out, "exit status 0: --short checks no figure\n");
    else
        std::fprintf(out,
                     "exit status %d: cheaper than the baseline in every row: %s; flat with "
                     "history: %s (the budgets and the intake's goal decide nothing)\n",
                     status, yesNo(cheaper), yesNo(flat));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const bool isShort = bench::isShortRun(argc, argv);
    FILE* out = bench::divertProgramOutput();
    bench::silenceSizeHintsWarning();
    QApplication application(argc, argv);
    const Settings settings = isShort ? Settings{.rounds = 2, .batchMs = 100, .maxRuns = 31}
                                      : Settings{.rounds = 5, .batchMs = 400, .maxRuns = 101};

    std::fprintf(out, "load average at start: %s\n", bench::loadAverage().c_str());
    std::fflush(out);
    const Results best = measure(settings);
    const bool cheaper = reportAgainstBaseline(out, best, settings.rounds);
    const bool flat = reportGrowth(out, best);
    reportIntake(out, intakeReportsPerSecond(isShort ? 3 : 10, 10'000));
    std::fprintf(out, "load average at end: %s\n", bench::loadAverage().c_str());
    const int status = verdict(out, isShort, cheaper, flat);
    std::fclose(out);
    return status;
}
