// The live view on the real window: marker, history and trace, the indicators, the line values
// the adapter reports back, and the stick shown live while a send waits in the adapter.

#include <QPainter>
#include <QToolTip>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "calibration/coupling.h"
#include "diagnostic_capture.h"
#include "line_positions_shown.h"
#include "plot/limit_line.h"
#include "plot/marker.h"
#include "plot/plot_area.h"
#include "plot/trace.h"
#include "report_text.h"
#include "window_under_test.h"

namespace {

constexpr const char* IDLE = "background-color:rgb(53,53,53)";
constexpr const char* BRIGHT = "background-color:rgb(255,0,0)";
constexpr const char* DARK = "background-color:rgb(150,0,0)";

QList<int> litIndicators(const QList<QPushButton*>& indicators, const char* lit) {
    QList<int> numbers;
    for (int index = 0; index < indicators.size(); ++index) {
        const QString sheet = indicators[index]->styleSheet();
        if (sheet == QLatin1String(lit))
            numbers << index + 1;
        else if (sheet != QLatin1String(IDLE))
            numbers << -(index + 1);  // neither colour
    }
    return numbers;
}

QString litArrow(const MyWidget& window) {
    QString lit;
    const std::pair<QPushButton*, const char*> arrows[] = {{window.buttonUp, "up"},
                                                           {window.buttonDown, "down"},
                                                           {window.buttonLeft, "left"},
                                                           {window.buttonRight, "right"}};
    for (const auto& [arrow, name] : arrows) {
        if (arrow->styleSheet() == QLatin1String(DARK))
            lit += QLatin1String(name);
        else if (arrow->styleSheet() != QLatin1String(IDLE))
            lit += QStringLiteral("?");
    }
    return lit;
}

constexpr LinePositions START{
    .gearUp = 700, .gearDown = 300, .left = 300, .right = 700, .seqUp = 600, .seqDown = 400};

// Whether the plot draws the marker's green dot, and only one, with its middle within a pixel
// of `expected`: read from the pixels, not from what the marker holds.
bool markerDrawnAt(MyWidget& window, QPointF expected) {
    const QColor markerGreen(30, 255, 35);
    constexpr int symbolSize = 10;
    PlotArea& plot = *window.graphWidget;
    const QImage image = plot.toPixmap().toImage();
    QRect dot;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == markerGreen) dot |= QRect(x, y, 1, 1);
    if (dot.isNull() || dot.width() > symbolSize || dot.height() > symbolSize) return false;
    const QPointF drawn = QRectF(dot).center();
    const QPointF wanted(plot.xAxis->coordToPixel(expected.x()),
                         plot.yAxis->coordToPixel(expected.y()));
    return std::abs(drawn.x() - wanted.x()) <= 1 && std::abs(drawn.y() - wanted.y()) <= 1;
}

const QColor TRACE_RED(210, 0, 0);

QList<QPoint> redPixels(const QImage& image) {
    QList<QPoint> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == TRACE_RED) pixels << QPoint(x, y);
    return pixels;
}

// The history drawn as one polyline through the plot's mapping of plot units to pixels, apart
// from the trace's own drawing.
QImage polylineOfHistory(const MyWidget& window) {
    const PlotArea& plot = *window.graphWidget;
    const PositionHistory& history = window.positionHistory;
    QPolygonF path;
    for (std::size_t i = 0; i < history.size(); ++i)
        path << QPointF(plot.xAxis->coordToPixel(history.xAxis[i]),
                        plot.yAxis->coordToPixel(history.yAxis[i]));
    QImage image(plot.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setClipRect(plot.axisRect()->rect());
    painter.setPen(QPen(TRACE_RED, 1));
    painter.drawPolyline(path);
    return image;
}

// Red pixels of `drawn` with no red pixel of `reference` near them. Two drawings of a line
// through the same points may end it up to two pixels apart.
QList<QPoint> redPixelsAwayFrom(const QImage& drawn, const QImage& reference) {
    constexpr int near_px = 2;
    QList<QPoint> away;
    for (const QPoint& pixel : redPixels(drawn)) {
        bool near = false;
        for (int dy = -near_px; dy <= near_px && !near; ++dy)
            for (int dx = -near_px; dx <= near_px && !near; ++dx) {
                const QPoint neighbour = pixel + QPoint(dx, dy);
                near = reference.rect().contains(neighbour) &&
                       reference.pixelColor(neighbour) == TRACE_RED;
            }
        if (!near) away << pixel;
    }
    return away;
}

// The trace as the plot shows it, alone: what is drawn above it (the gear labels, the marker and
// the limit lines) is hidden for the picture.
QImage traceAsShown(MyWidget& window) {
    PlotArea& plot = *window.graphWidget;
    QList<QCPLayerable*> above;
    for (const char* layer : {PlotArea::ITEM_LAYER, PlotArea::MARKER_LAYER, PlotArea::LINE_LAYER})
        for (QCPLayerable* layerable : plot.layer(layer)->children())
            if ((qobject_cast<QCPAbstractItem*>(layerable) ||
                 qobject_cast<QCPAbstractPlottable*>(layerable)) &&
                layerable->visible())
                above << layerable;
    for (QCPLayerable* layerable : above) layerable->setVisible(false);
    plot.replot();
    const QImage image = plot.toPixmap().toImage();
    for (QCPLayerable* layerable : above) layerable->setVisible(true);
    return image;
}

// Which pixels of an area show the trace's red.
struct RedPixels {
    int width = 0;
    int height = 0;
    std::vector<char> lit;

    static RedPixels in(const QImage& image, const QRect& area) {
        const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
        RedPixels red{area.width(), area.height(), {}};
        red.lit.resize(static_cast<std::size_t>(area.width() * area.height()));
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                red.lit[red.index(x, y)] =
                    pixels.pixel(area.left() + x, area.top() + y) == TRACE_RED.rgb();
        return red;
    }
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * width + x); }
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && lit[index(x, y)] != 0;
    }
    int count() const { return static_cast<int>(std::count(lit.begin(), lit.end(), 1)); }

    // The farthest any red pixel here lies from the nearest red pixel of `other`, counted in
    // pixels along either axis; `limit + 1` stands for anything beyond `limit`.
    int farthestFrom(const RedPixels& other, int limit) const {
        int farthest = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!at(x, y)) continue;
                int distance = 0;
                while (distance <= limit && !other.anyWithin(x, y, distance)) ++distance;
                farthest = std::max(farthest, distance);
            }
        }
        return farthest;
    }
    bool anyWithin(int x, int y, int distance) const {
        for (int dy = -distance; dy <= distance; ++dy)
            for (int dx = -distance; dx <= distance; ++dx)
                if (at(x + dx, y + dy)) return true;
        return false;
    }
};

// What a drawing of the whole history from scratch shows at the plot's current view: every
// segment stroked one pixel wide through the axes, on an image of the inner rectangle. It strokes
// as the trace strokes its picture, so a comparison with it judges where the picture lands (the
// plot's mapping, the copy to the screen, the clipping) and not how a line is drawn: the
// polyline of polylineOfHistory, drawn another way, judges that.
QImage strokedHistory(const PlotArea& plot, const PositionHistory& history) {
    const QRect rect = plot.axisRect()->rect();
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(TRACE_RED, 1));
    const auto pixelOf = [&](std::size_t i) {
        return QPointF(plot.xAxis->coordToPixel(history.xAxis[i]),
                       plot.yAxis->coordToPixel(history.yAxis[i])) -
               rect.topLeft();
    };
    for (std::size_t i = 1; i < history.size(); ++i)
        if (!history.samePoint(i, i - 1)) painter.drawLine(pixelOf(i - 1), pixelOf(i));
    return image;
}

// The red pixels of the trace on screen, and of a drawing from scratch where it shows and where
// it goes. QCustomPlot clips every item to the inner rectangle moved up a pixel, so the
// rectangle's last row never shows.
struct TraceImages {
    RedPixels onScreen;
    RedPixels stroked;
    RedPixels strokedUnclipped;

    TraceImages(PlotArea& plot, const PositionHistory& history) {
        const QRect rect = plot.axisRect()->rect();
        const QRect shown(QPoint(0, 0), QSize(rect.width(), rect.height() - 1));
        const QImage drawing = strokedHistory(plot, history);
        onScreen = RedPixels::in(plot.grab().toImage(), shown.translated(rect.topLeft()));
        stroked = RedPixels::in(drawing, shown);
        strokedUnclipped = RedPixels::in(drawing, drawing.rect());
    }
};

// Hides the marker, the limit lines and the labels. The item layer also holds the plot's layout,
// which the trace hangs from, so the labels are hidden one by one.
void showOnlyTheTrace(PlotArea& plot) {
    for (const char* layer : {PlotArea::MARKER_LAYER, PlotArea::LINE_LAYER})
        plot.layer(layer)->setVisible(false);
    for (QCPLayerable* child : plot.layer(PlotArea::ITEM_LAYER)->children())
        if (auto* label = qobject_cast<QCPItemText*>(child)) label->setVisible(false);
    plot.replot();
}

// A stick that wanders slowly over the plot for a long while, with a little jitter: a Lissajous
// figure, then a spiral round the middle, each segment a plot unit or two long.
void recordWandering(PositionHistory& history, std::size_t points) {
    std::uint32_t jitter = 12345;
    const auto record = [&history, &jitter](double x, double y) {
        jitter = jitter * 1664525u + 1013904223u;
        const int wobble = static_cast<int>(jitter >> 30) - 1;
        history.append(static_cast<std::uint16_t>(x + wobble), static_cast<std::uint16_t>(y));
    };
    const std::size_t figure = points * 2 / 3;
    for (std::size_t i = 0; i < figure; ++i) {
        const double t = static_cast<double>(i) * 0.002;
        record(512 + 470 * std::sin(t * 1.3), 512 + 470 * std::sin(t * 0.7 + 1.0));
    }
    for (std::size_t i = figure; i < points; ++i) {
        const double turn = static_cast<double>(i - figure) / static_cast<double>(points - figure);
        const double radius = 5 + 55 * turn;
        const double angle = turn * 12 * std::numbers::pi;
        record(470 + radius * std::cos(angle), 560 + radius * std::sin(angle));
    }
}

void tickAt(MyWidget& window, int x, int y) {
    window.link->stateForTests().AXISX = static_cast<std::uint16_t>(x);
    window.link->stateForTests().AXISY = static_cast<std::uint16_t>(y);
    window.DVPupdate_plot_data();
}

// Shows the window with a 500 x 500 plot; whether it came on screen.
bool showWithSmallPlot(MyWidget& window) {
    window.graphWidget->setFixedSize(500, 500);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// A zigzag over the plot, tick by tick, then a stick at rest, which adds nothing to draw.
void tickZigzag(MyWidget& window) {
    for (int step = 0; step < 40; ++step) tickAt(window, 100 + 20 * step, 150 + (step % 7) * 90);
    tickAt(window, 900, 500);
    tickAt(window, 900, 500);
}

// The largest difference of a colour channel between two images of one size.
int largestDifference(const QImage& one, const QImage& other) {
    int largest = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)),
                                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    return largest;
}

// Paints what is waiting to be painted now, as the next pass of the event loop would.
void paintNow(QWidget& widget) {
    QCoreApplication::processEvents();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(widget.window(), &request);
}

// The regions of the paint events a widget gets.
class PaintedRegions : public QObject {
public:
    explicit PaintedRegions(QWidget& widget) { widget.installEventFilter(this); }
    QRegion painted;
    int events = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++events;
        }
        return false;
    }
};

}  // namespace

class TestWindowLiveView : public QObject {
    Q_OBJECT
private slots:
    void firstTicksWithoutAdapter();
    void tickShowsTheReportsQueuedBeforeIt();
    void gearIndicator_data();
    void gearIndicator();
    void buttonAndHatIndicators_data();
    void buttonAndHatIndicators();
    void liveViewMovesWhileASendIsHeld_data();
    void liveViewMovesWhileASendIsHeld();
    void readBackValuesMoveLinesAndSendNothing();
    void appliesOnlyTheFlaggedValues_data();
    void appliesOnlyTheFlaggedValues();
    void sequentialValuesApplyOnlyBetweenTheGearLines_data();
    void sequentialValuesApplyOnlyBetweenTheGearLines();
    void lineValuesOutsideTheirBoundsAreRefused_data();
    void lineValuesOutsideTheirBoundsAreRefused();
    void aRefusedLineIsMarkedUntilItMovesOrIsTaken_data();
    void aRefusedLineIsMarkedUntilItMovesOrIsTaken();
    void clearPlotThenOneTick();
    void traceIsThePolylineOfTheHistory();
    void traceOnScreenIsTheHistoryStrokedAtItsView();
    void shortHistoryIsStrokedAfreshAtANewView_data();
    void shortHistoryIsStrokedAfreshAtANewView();
    void ticksRepaintOnlyWhatChanged();
    void traceAfterAViewChangeMatchesAFullRedraw_data();
    void traceAfterAViewChangeMatchesAFullRedraw();
    void screenShowsWhatADrawingFromScratchShows();
    void backgroundShowsUnderTheTrace_data();
    void backgroundShowsUnderTheTrace();
};

void TestWindowLiveView::firstTicksWithoutAdapter() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    QVERIFY(markerDrawnAt(window, {800, 800}));
    for (int tick = 1; tick <= 3; ++tick) {
        window.DVPupdate_plot_data();
        QCOMPARE(window.positionHistory.size(), std::size_t(tick));
    }
    QVERIFY(markerDrawnAt(window, {550, 650}));
    QCOMPARE(window.positionHistory.xAxis, std::vector<std::uint16_t>(3, 550));
    QCOMPARE(window.positionHistory.yAxis, std::vector<std::uint16_t>(3, 650));
    QCOMPARE(litIndicators(window.gearButtons, BRIGHT), QList<int>{});
    QCOMPARE(litIndicators(window.buttonsButtons, DARK), QList<int>{});
    QCOMPARE(litArrow(window), QStringLiteral("up"));  // button byte B is 0
}

// Reports that the reader queued and the intake has not yet taken are on screen at the next tick.
void TestWindowLiveView::tickShowsTheReportsQueuedBeforeIt() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    const InputReportCallback deliver = window.link->replyCallback();
    for (const std::uint8_t x : {200, 210}) {
        const std::vector<std::uint8_t> position{0, 15, 1, 44, 0, x, 0, 0, 0};  // y 300
        deliver(position);
    }
    window.DVPupdate_plot_data();
    QCOMPARE(window.positionHistory.xAxis.back(), std::uint16_t(210));
    QCOMPARE(window.positionHistory.yAxis.back(), std::uint16_t(300));
}

void TestWindowLiveView::gearIndicator_data() {
    QTest::addColumn<int>("gearByte");
    QTest::addColumn<QList<int>>("lit");
    const std::pair<int, QList<int>> rows[] = {{0, {}},   {1, {1}},   {2, {2}},  {3, {}},
                                               {4, {3}},  {8, {4}},   {16, {5}}, {32, {6}},
                                               {64, {7}}, {128, {8}}, {255, {}}};
    for (const auto& [gearByte, lit] : rows)
        QTest::addRow("gear byte %d", gearByte) << gearByte << lit;
}

void TestWindowLiveView::gearIndicator() {
    QFETCH(int, gearByte);
    QFETCH(QList<int>, lit);
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.link->stateForTests().currentGear = 4;
    window.DVPupdate_plot_data();  // a gear lit before must go out again
    window.link->stateForTests().currentGear = static_cast<std::uint8_t>(gearByte);
    window.DVPupdate_plot_data();
    QCOMPARE(litIndicators(window.gearButtons, BRIGHT), lit);
}

void TestWindowLiveView::buttonAndHatIndicators_data() {
    QTest::addColumn<int>("byteA");
    QTest::addColumn<int>("byteB");
    QTest::addColumn<QList<int>>("litButtons");
    QTest::addColumn<QString>("arrow");
    // One row per bit of both bytes, so that two indicators that swapped their bits show.
    const std::pair<int, int> bitsOfA[] = {{128, 1}, {32, 2}, {16, 3}, {64, 4},
                                           {2, 5},   {8, 6},  {4, 7},  {1, 8}};
    for (const auto& [bit, button] : bitsOfA)
        QTest::addRow("A bit %d", bit) << bit << 0 << QList<int>{button} << "up";
    const std::tuple<int, QList<int>, const char*> bitsOfB[] = {
        {1, {9}, ""},      {4, {10}, ""},    {2, {11}, ""}, {8, {12}, ""},
        {16, {}, "right"}, {32, {}, "down"}, {64, {}, ""},  {128, {}, ""}};
    for (const auto& [bit, buttons, arrow] : bitsOfB)
        QTest::addRow("B bit %d", bit) << 0 << bit << buttons << arrow;
    QTest::newRow("A 255") << 255 << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << "up";
    QTest::newRow("B 0") << 0 << 0 << QList<int>{} << "up";
    QTest::newRow("B 17") << 0 << 17 << QList<int>{9} << "";
    QTest::newRow("B 48") << 0 << 48 << QList<int>{} << "left";
    QTest::newRow("B 15") << 0 << 15 << QList<int>{9, 10, 11, 12} << "";
    QTest::newRow("B 240") << 0 << 240 << QList<int>{} << "";
}

void TestWindowLiveView::buttonAndHatIndicators() {
    QFETCH(int, byteA);
    QFETCH(int, byteB);
    QFETCH(QList<int>, litButtons);
    QFETCH(QString, arrow);
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.link->stateForTests().reportBuffer6 = 255;
    window.link->stateForTests().reportBuffer7 = 15;
    window.DVPupdate_plot_data();  // lit before, so the tick must put the idle grey back
    window.link->stateForTests().reportBuffer6 = static_cast<std::uint8_t>(byteA);
    window.link->stateForTests().reportBuffer7 = static_cast<std::uint8_t>(byteB);
    window.DVPupdate_plot_data();
    QCOMPARE(litIndicators(window.buttonsButtons, DARK), litButtons);
    QCOMPARE(litArrow(window), arrow);
}

void TestWindowLiveView::liveViewMovesWhileASendIsHeld_data() {
    QTest::addColumn<bool>("writeBack");  // or the connection's identity request and read-back
    QTest::newRow("a drop's write-back held") << true;
    QTest::newRow("the connection's requests held") << false;
}

// The adapter holds the send that is out while the stick moves to gear 3 with button 1 pressed:
// the position reports keep coming, so the ticks show the stick where it went and light its gear
// and button, with the send still held. Once released, the sends go on to their end.
void TestWindowLiveView::liveViewMovesWhileASendIsHeld() {
    QFETCH(bool, writeBack);
    WindowUnderTest test;
    MyWidget& window = *test.window;
    SimulatedAdapter& adapter = test.adapter();
    adapter.startPositionStream(std::chrono::milliseconds(10));
    if (writeBack) {
        QVERIFY(test.connectAndSettle());
        adapter.holdSends();
        LimitLine* const left = window.lines[Line::Left];
        left->setPosition(250);
        emit left->dragFinished(left);
    } else {
        adapter.holdSends();
        window.commonCheckConnection();
        QVERIFY(window.link->isConnected());
    }
    QTRY_COMPARE(adapter.sendsWaiting(), 1);

    adapter.setStick(640, 720);
    adapter.setGearAndButtons(4, 128, 0);
    const bool shown = QTest::qWaitFor(
        [&] {
            window.DVPupdate_plot_data();
            return window.positionHistory.xAxis.back() == 640 &&
                   window.positionHistory.yAxis.back() == 720 &&
                   litIndicators(window.gearButtons, BRIGHT) == QList<int>{3} &&
                   litIndicators(window.buttonsButtons, DARK) == QList<int>{1};
        },
        10'000);
    const int sendsHeld = adapter.sendsWaiting();
    adapter.releaseSends();
    QVERIFY(shown);
    QCOMPARE(sendsHeld, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!window.link->isBusy(), 10'000);
    adapter.stopPositionStream();
}

// Stored values come back through the read-back of the connection; the next tick moves the lines
// through the coupling, in the order gear-up, gear-down, left, right, then the sequential pair,
// and writes nothing.
void TestWindowLiveView::readBackValuesMoveLinesAndSendNothing() {
    WindowUnderTest test;
    StoredValues stored;
    stored.lines = {
        .gearUp = 350, .gearDown = 100, .left = 400, .right = 405, .seqUp = 250, .seqDown = 200};
    test.adapter().setStored(stored);
    QVERIFY(test.connectAndSettle());
    MyWidget& window = *test.window;
    QCOMPARE(positionsShown(window.lines), START);

    window.DVPupdate_plot_data();
    QCOMPARE(positionsShown(window.lines), (LinePositions{.gearUp = 350,
                                                          .gearDown = 100,
                                                          .left = 395,
                                                          .right = 405,
                                                          .seqUp = 250,
                                                          .seqDown = 200}));
    // A push to exactly 10 marks the pusher too: the gear-up line pushed the sequential-up line.
    QCOMPARE(
        window.lines_changed.flags(),
        PendingLines::flagsOf({Line::SeqDown, Line::SeqUp, Line::GearUp, Line::Right, Line::Left}));
    QCOMPARE(window.link->state().plotChanged, std::uint8_t(0));

    // A write would have gone out within the tick, or wait in the sender: it is idle.
    QCoreApplication::processEvents();
    QVERIFY(!window.link->isBusy());
    QCOMPARE(reportTexts(test.adapter().received()), QStringList{});
}

void TestWindowLiveView::appliesOnlyTheFlaggedValues_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<LinePositions>("expected");
    // Slots: gear-up 650, gear-down 250, left 200, right 800, sequential 450 and 550.
    QTest::newRow("gear lines and right line") << 5
                                               << LinePositions{.gearUp = 650,
                                                                .gearDown = 250,
                                                                .left = 300,
                                                                .right = 800,
                                                                .seqUp = 600,
                                                                .seqDown = 400};
    QTest::newRow("left line") << 2
                               << LinePositions{.gearUp = 700,
                                                .gearDown = 300,
                                                .left = 200,
                                                .right = 700,
                                                .seqUp = 600,
                                                .seqDown = 400};
    QTest::newRow("sequential lines by size") << 8
                                              << LinePositions{.gearUp = 700,
                                                               .gearDown = 300,
                                                               .left = 300,
                                                               .right = 700,
                                                               .seqUp = 550,
                                                               .seqDown = 450};
    QTest::newRow("none") << 0 << START;
}

void TestWindowLiveView::appliesOnlyTheFlaggedValues() {
    QFETCH(int, flags);
    QFETCH(LinePositions, expected);
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    // The adapter's reply carries the sequential pair the wrong way round.
    window.link->stateForTests().plotValues = {
        .gearUp = 650, .gearDown = 250, .left = 200, .right = 800, .seqUp = 450, .seqDown = 550};
    window.link->stateForTests().plotChanged = static_cast<std::uint8_t>(flags);
    window.DVPupdate_plot_data();
    QCOMPARE(positionsShown(window.lines), expected);
    QCOMPARE(window.link->state().plotChanged, std::uint8_t(0));
    QCOMPARE(window.lines_changed.flags(), std::uint8_t(0));  // nothing came within 10

    // The same values again: the lines stand there already, so nothing moves or is marked.
    window.link->stateForTests().plotChanged = static_cast<std::uint8_t>(flags);
    window.DVPupdate_plot_data();
    QCOMPARE(positionsShown(window.lines), expected);
    QCOMPARE(window.link->state().plotChanged, std::uint8_t(0));
    QCOMPARE(window.lines_changed.flags(), std::uint8_t(0));
}

void TestWindowLiveView::sequentialValuesApplyOnlyBetweenTheGearLines_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<int>("pending");
    // The gear lines stand at 300 and 700.
    QTest::newRow("never set: 0 and 0") << 0 << 0 << false << 0;
    QTest::newRow("65535 and 65535") << 65535 << 65535 << false << 0;
    QTest::newRow("reversed order") << 560 << 440 << true << 0;
    QTest::newRow("equal values") << 500 << 500 << false << 0;
    QTest::newRow("9 apart") << 500 << 509 << false << 0;
    // Exactly 10 apart counts as touching for the coupling: it marks the gear lines, which keep
    // their places.
    QTest::newRow("touching the band's edges")
        << 310 << 690 << true << int(PendingLines::flagsOf({Line::GearUp, Line::GearDown}));
    QTest::newRow("one unit past the lower edge") << 309 << 690 << false << 0;
    QTest::newRow("one unit past the upper edge") << 310 << 691 << false << 0;
    QTest::newRow("inside") << 420 << 580 << true << 0;
}

// Values that would push a gear line are left unapplied and said; their flag is cleared, so that
// they are not tried again at every tick, nor applied later once the gear lines have moved.
void TestWindowLiveView::sequentialValuesApplyOnlyBetweenTheGearLines() {
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, applied);
    QFETCH(int, pending);
    DiagnosticCapture diagnostics;
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    AdapterState& state = window.link->stateForTests();
    state.plotValues.seqDown = static_cast<std::uint16_t>(first);
    state.plotValues.seqUp = static_cast<std::uint16_t>(second);
    state.plotChanged = reportOf(Line::SeqUp).arrived;
    window.DVPupdate_plot_data();
    window.DVPupdate_plot_data();

    const LinePositions expected =
        applied ? LinePositions{.gearUp = 700,
                                .gearDown = 300,
                                .left = 300,
                                .right = 700,
                                .seqUp = static_cast<std::uint16_t>(std::max(first, second)),
                                .seqDown = static_cast<std::uint16_t>(std::min(first, second))}
                : START;
    QCOMPARE(positionsShown(window.lines), expected);
    QCOMPARE(int(window.lines_changed.flags()), pending);
    QCOMPARE(state.plotChanged, std::uint8_t(0));
    const QStringList refusal{QStringLiteral("sequential lines read back as %1 and %2 do not fit "
                                             "between the gear lines; left where they are")
                                  .arg(first)
                                  .arg(second)};
    QCOMPARE(diagnostics.lines, applied ? QStringList{} : refusal);
}

void TestWindowLiveView::lineValuesOutsideTheirBoundsAreRefused_data() {
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("refusal");
    const auto refusal = [](const char* line, int value, int minimum, int maximum) {
        return QStringLiteral("%1 line read back as %2 is outside %3..%4; left where it is")
            .arg(QLatin1String(line))
            .arg(value)
            .arg(minimum)
            .arg(maximum);
    };
    QTest::newRow("right line 0") << int(reportOf(Line::Right).arrived) << "right" << 0
                                  << refusal("right", 0, 10, 1014);
    QTest::newRow("left line 65535")
        << int(reportOf(Line::Left).arrived) << "left" << 65535 << refusal("left", 65535, 1, 1004);
    QTest::newRow("gear-up line 0")
        << int(reportOf(Line::GearUp).arrived) << "gear-up" << 0 << refusal("gear-up", 0, 30, 1014);
    QTest::newRow("gear-down line 65535") << int(reportOf(Line::GearDown).arrived) << "gear-down"
                                          << 65535 << refusal("gear-down", 65535, 1, 984);
}

// An uncalibrated adapter's 0 or 65535 is no position: the line stays, nothing is pushed or
// marked (a later drag would write the marked neighbour), and the value is said once.
void TestWindowLiveView::lineValuesOutsideTheirBoundsAreRefused() {
    QFETCH(int, flag);
    QFETCH(QString, line);
    QFETCH(int, value);
    QFETCH(QString, refusal);
    DiagnosticCapture diagnostics;
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    AdapterState& state = window.link->stateForTests();
    state.plotValues = positionsShown(window.lines);
    state.plotValues[lineNamed(line.toStdString())->line] = static_cast<std::uint16_t>(value);
    state.plotChanged = static_cast<std::uint8_t>(flag);
    window.DVPupdate_plot_data();
    window.DVPupdate_plot_data();
    QCOMPARE(positionsShown(window.lines), START);
    QCOMPARE(state.plotChanged, std::uint8_t(0));
    QCOMPARE(window.lines_changed.flags(), std::uint8_t(0));
    QCOMPARE(diagnostics.lines, QStringList{refusal});
}

enum class RefusalEnd { Moved, TakenAtReadBack };
Q_DECLARE_METATYPE(RefusalEnd)

void TestWindowLiveView::aRefusedLineIsMarkedUntilItMovesOrIsTaken_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("refused");  // the value read back, or for the sequential pair both
    QTest::addColumn<QString>("polish");
    QTest::addColumn<QString>("english");
    QTest::addColumn<RefusalEnd>("end");
    const QString right0Polish = QString::fromUtf8(
        "Urządzenie zwróciło dla tej linii wartość 0, spoza zakresu 10..1014. Linia została na "
        "miejscu; urządzenie przechowuje inną wartość.");
    const QString right0English = QStringLiteral(
        "The adapter read back 0 for this line, outside 10..1014. The line stays where it was; "
        "the adapter holds another value.");
    const QString seqPolish = QString::fromUtf8(
        "Urządzenie zwróciło dla linii sekwencyjnych wartości 0 i 0, które nie mieszczą się "
        "między liniami biegów. Linie zostały na miejscu; urządzenie przechowuje inne wartości.");
    const QString seqEnglish = QStringLiteral(
        "The adapter read back 0 and 0 for the sequential lines, which do not fit between the "
        "gear lines. The lines stay where they were; the adapter holds other values.");
    QTest::newRow("right 0, then moved")
        << "right" << 0 << right0Polish << right0English << RefusalEnd::Moved;
    QTest::newRow("right 0, then read back within its bounds")
        << "right" << 0 << right0Polish << right0English << RefusalEnd::TakenAtReadBack;
    QTest::newRow("sequential 0 and 0, then moved")
        << "seq-up" << 0 << seqPolish << seqEnglish << RefusalEnd::Moved;
    QTest::newRow("sequential 0 and 0, then read back between the gear lines")
        << "seq-up" << 0 << seqPolish << seqEnglish << RefusalEnd::TakenAtReadBack;
}

// The window shows a refused line where the adapter does not hold it: the line says so, in the
// window's language, as the tool tip over it, until it moves or a good value is read back.
void TestWindowLiveView::aRefusedLineIsMarkedUntilItMovesOrIsTaken() {
    QFETCH(QString, line);
    QFETCH(int, refused);
    QFETCH(QString, polish);
    QFETCH(QString, english);
    QFETCH(RefusalEnd, end);
    DiagnosticCapture diagnostics;
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    QVERIFY(showWithSmallPlot(window));
    const Line refusedLine = lineNamed(line.toStdString())->line;
    const bool sequential = refusedLine == Line::SeqUp;
    if (sequential) {
        window.lines[Line::SeqUp]->setVisible(true);
        window.lines[Line::SeqDown]->setVisible(true);
    }
    LimitLine* shown = window.lines[refusedLine];
    AdapterState& state = window.link->stateForTests();
    // For the sequential pair, sequential-down is read back `below` sequential-up.
    const auto readBack = [&](int value, int below) {
        state.plotValues = positionsShown(window.lines);
        state.plotValues[refusedLine] = static_cast<std::uint16_t>(value);
        if (sequential) state.plotValues.seqDown = static_cast<std::uint16_t>(value - below);
        state.plotChanged = reportOf(refusedLine).arrived;
        window.DVPupdate_plot_data();
    };
    readBack(refused, 0);
    QCOMPARE(shown->warning(), polish);
    if (sequential) QCOMPARE(window.lines[Line::SeqDown]->warning(), polish);

    // Resting the pointer on the line shows why.
    const QRect plotRect = window.graphWidget->axisRect()->rect();
    const QPoint onTheLine(
        plotRect.center().x(),
        int(std::lround(window.graphWidget->yAxis->coordToPixel(shown->position()))));
    const QPoint onTheRightLine(
        int(std::lround(window.graphWidget->xAxis->coordToPixel(shown->position()))),
        plotRect.center().y());
    const QPoint at = sequential ? onTheLine : onTheRightLine;
    QHelpEvent help(QEvent::ToolTip, at, window.graphWidget->mapToGlobal(at));
    QApplication::sendEvent(window.graphWidget, &help);
    QTRY_COMPARE(QToolTip::text(), polish);
    QToolTip::hideText();

    window.languageENG();
    QCOMPARE(shown->warning(), english);
    window.languagePOL();
    QCOMPARE(shown->warning(), polish);

    if (end == RefusalEnd::Moved)
        shown->setPosition(shown->position() - 20);
    else
        readBack(sequential ? 550 : 600, 100);
    QCOMPARE(shown->warning(), QString());
    if (end == RefusalEnd::TakenAtReadBack) QCOMPARE(shown->position(), sequential ? 550.0 : 600.0);
}

void TestWindowLiveView::clearPlotThenOneTick() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.DVPclearDVPplot();  // on an empty history
    QCOMPARE(window.positionHistory.size(), std::size_t(0));
    for (int tick = 0; tick < 3; ++tick) window.DVPupdate_plot_data();
    window.link->stateForTests().AXISX = 100;
    window.link->stateForTests().AXISY = 900;
    window.DVPupdate_plot_data();
    window.DVPclearDVPplot();
    QCOMPARE(window.positionHistory.size(), std::size_t(0));
    QVERIFY(markerDrawnAt(window, {100, 900}));
    window.DVPupdate_plot_data();
    QCOMPARE(window.positionHistory.xAxis, std::vector<std::uint16_t>{100});
    QCOMPARE(window.positionHistory.yAxis, std::vector<std::uint16_t>{900});
}

// The trace is drawn a segment per tick onto a kept image; what the plot shows must be the
// history's polyline, drawn here on its own through the plot's mapping: every pixel of the one
// within a pixel of the other, both ways. This is the judge of the drawing itself: the polyline
// is drawn in one go, not segment by segment as the trace draws it.
void TestWindowLiveView::traceIsThePolylineOfTheHistory() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    QVERIFY(showWithSmallPlot(window));
    const auto compareWithPolyline = [&window](const char* view) {
        const QImage shown = traceAsShown(window);
        const QImage polyline = polylineOfHistory(window);
        QVERIFY2(redPixels(shown).size() > 500, view);
        QVERIFY2(redPixelsAwayFrom(shown, polyline).isEmpty(), view);  // nothing off the path
        QVERIFY2(redPixelsAwayFrom(polyline, shown).isEmpty(), view);  // nothing of it missing
    };
    tickZigzag(window);
    compareWithPolyline("drawn tick by tick");

    // A zoom makes the trace draw the whole history anew, at the new mapping, and so does the
    // way back.
    window.graphWidget->xAxis->setRange(1, 900);
    compareWithPolyline("zoomed");
    window.graphWidget->xAxis->setRange(1, 1023);
    compareWithPolyline("zoomed back");

    window.DVPclearDVPplot();
    QCOMPARE(redPixels(traceAsShown(window)), QList<QPoint>{});
}

// At the view where it is drawn, the trace on screen, painted a few segments per tick, is
// exactly the whole history stroked from scratch, out to the plot's edges. The stroking is the
// trace's own (see strokedHistory): this proves that the ticks' pieces, stroked onto the kept
// picture and copied to the screen, add up to the whole and land on the right pixels.
void TestWindowLiveView::traceOnScreenIsTheHistoryStrokedAtItsView() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    QVERIFY(showWithSmallPlot(window));
    showOnlyTheTrace(*window.graphWidget);
    for (const auto& [x, y] : {std::pair{1, 1}, {1023, 1}, {1023, 1023}, {1, 1023}, {1, 1}})
        tickAt(window, x, y);
    tickZigzag(window);

    const TraceImages trace(*window.graphWidget, window.positionHistory);
    QVERIFY(trace.stroked.count() > 2000);
    QCOMPARE(trace.onScreen.count(), trace.stroked.count());
    QCOMPARE(trace.onScreen.farthestFrom(trace.stroked, 0), 0);
    // A replot paints the same kept picture again, whole: this proves only that the ticks copied
    // every pixel they changed to the screen, out to the last row, which a replot clips off.
    const QImage afterTicks = window.graphWidget->grab().toImage();
    window.graphWidget->replot();
    QCOMPARE(window.graphWidget->grab().toImage(), afterTicks);
}

void TestWindowLiveView::shortHistoryIsStrokedAfreshAtANewView_data() {
    QTest::addColumn<QCPRange>("xRange");
    QTest::addColumn<QCPRange>("yRange");
    QTest::newRow("zoomed in") << QCPRange(310, 710) << QCPRange(255, 655);
    QTest::newRow("zoomed in far") << QCPRange(613, 693) << QCPRange(433, 513);
    QTest::newRow("panned to the edge") << QCPRange(1, 401) << QCPRange(623, 1023);
}

// A short history is stroked anew at a new view, the segments off the picture left out, and a
// tick strokes on top: the screen shows exactly the whole history stroked at that view.
void TestWindowLiveView::shortHistoryIsStrokedAfreshAtANewView() {
    QFETCH(QCPRange, xRange);
    QFETCH(QCPRange, yRange);
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    PlotArea& plot = *window.graphWidget;
    QVERIFY(showWithSmallPlot(window));
    showOnlyTheTrace(plot);
    tickZigzag(window);
    plot.xAxis->setRange(xRange);
    plot.yAxis->setRange(yRange);
    plot.replot();
    tickAt(window, 640, 470);

    const TraceImages trace(plot, window.positionHistory);
    QVERIFY(trace.stroked.count() > 100);
    QCOMPARE(trace.onScreen.count(), trace.stroked.count());
    QCOMPARE(trace.onScreen.farthestFrom(trace.stroked, 0), 0);
}

// A tick with the stick moving repaints the new piece of the trace and the marker's old and
// new places, not the limit lines, the labels or the rest of the plot; a tick with the stick at
// rest repaints nothing. What the ticks leave on screen is what a full replot shows.
void TestWindowLiveView::ticksRepaintOnlyWhatChanged() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    PlotArea& plot = *window.graphWidget;
    QVERIFY(showWithSmallPlot(window));
    tickAt(window, 500, 500);
    plot.replot();
    paintNow(plot);

    // Round the middle of the middle column, away from the lines and the labels.
    const PlotView view = plot.currentView();
    const QRect moves = QRectF(view.pixelOf({420, 580}), view.pixelOf({580, 420})).toAlignedRect();
    const QRect mayChange = moves.adjusted(-10, -10, 10, 10);
    PaintedRegions regions(plot);
    for (int step = 0; step < 12; ++step) {
        regions.painted = QRegion();
        tickAt(window, 430 + 13 * step, 430 + (step * 37) % 140);
        paintNow(plot);
        QVERIFY(!regions.painted.isEmpty());
        QVERIFY2(mayChange.contains(regions.painted.boundingRect()),
                 qPrintable(QStringLiteral("tick %1 painted beyond the change").arg(step)));
    }
    const int eventsBefore = regions.events;
    tickAt(window, 430 + 13 * 11, 430 + (11 * 37) % 140);
    paintNow(plot);
    QCOMPARE(regions.events, eventsBefore);

    // A replot paints the kept picture and the marker again, whole: this proves that the ticks'
    // small repaints left nothing stale on screen (the marker's old place among them), not how
    // the trace is drawn.
    const QImage afterTicks = plot.grab().toImage();
    plot.replot();
    QCOMPARE(plot.grab().toImage(), afterTicks);
}

void TestWindowLiveView::traceAfterAViewChangeMatchesAFullRedraw_data() {
    QTest::addColumn<QCPRange>("xRange");
    QTest::addColumn<QCPRange>("yRange");
    QTest::addColumn<QSize>("plotSize");
    const QCPRange whole(PlotArea::VIEW_MIN, PlotArea::VIEW_MAX);
    QTest::newRow("zoomed in 2.5 times") << QCPRange(300, 700) << QCPRange(300, 700) << QSize();
    QTest::newRow("zoomed in 8 times") << QCPRange(400, 528) << QCPRange(500, 628) << QSize();
    QTest::newRow("panned") << QCPRange(100, 500) << QCPRange(550, 950) << QSize();
    QTest::newRow("resized") << whole << whole << QSize(430, 470);
}

// After a view change the trace is painted from the plot-space raster, not stroked from the
// history; it must still show every place the history visits in the view, and nothing far from
// it. Tolerance: every red pixel of a drawing from scratch has a red pixel on screen at most
// 1 pixel away (along either axis); every red pixel on screen has one of the drawing at most a
// raster cell (half a plot unit) plus 1 pixel away. Ticks after the change stroke on top.
void TestWindowLiveView::traceAfterAViewChangeMatchesAFullRedraw() {
    QFETCH(QCPRange, xRange);
    QFETCH(QCPRange, yRange);
    QFETCH(QSize, plotSize);
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    PlotArea& plot = *window.graphWidget;
    QVERIFY(showWithSmallPlot(window));
    showOnlyTheTrace(plot);
    recordWandering(window.positionHistory, 2 * Trace::STROKED_REBUILD_LIMIT);
    tickAt(window, 512, 512);

    if (plotSize.isValid()) {
        plot.setFixedSize(plotSize);
        QTRY_COMPARE(plot.size(), plotSize);
    }
    plot.xAxis->setRange(xRange);
    plot.yAxis->setRange(yRange);
    plot.replot();
    for (int step = 0; step < 10; ++step) tickAt(window, 480 + 7 * step, 530 - 5 * step);

    const TraceImages trace(plot, window.positionHistory);
    QVERIFY(trace.stroked.count() > 300);
    const QRect rect = plot.axisRect()->rect();
    const double cellPixels =
        0.5 * std::max(rect.width() / xRange.size(), rect.height() / yRange.size());
    const int cellReach = 1 + static_cast<int>(std::ceil(cellPixels));
    QVERIFY(trace.stroked.farthestFrom(trace.onScreen, 1) <= 1);
    // Beside the last row, the drawing goes on where the screen no longer shows it.
    QVERIFY(trace.onScreen.farthestFrom(trace.strokedUnclipped, cellReach) <= cellReach);
}

// The screen is put together from the layers' buffers, each cleared and put on screen only where
// its items paint, and from the trace's picture; after every kind of change it must show exactly
// what QCustomPlot's own drawing of every item from scratch shows.
void TestWindowLiveView::screenShowsWhatADrawingFromScratchShows() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    PlotArea& plot = *window.graphWidget;
    QVERIFY(showWithSmallPlot(window));
    // Blending an antialiased edge onto a clear buffer and then onto the screen rounds
    // differently from blending it onto the screen at once.
    constexpr int ROUNDING = 2;
    const auto compareWithDrawingFromScratch = [&plot](const char* change) {
        paintNow(plot);
        const QImage screen = plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage drawn = plot.toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(largestDifference(screen, drawn) <= ROUNDING, change);
    };
    tickZigzag(window);
    compareWithDrawingFromScratch("ticks");
    window.lines[Line::Left]->setPosition(150);
    window.lines[Line::GearUp]->setPosition(850);
    compareWithDrawingFromScratch("lines and labels moved");
    plot.xAxis->setRange(200, 600);
    plot.yAxis->setRange(300, 700);
    plot.replot();
    compareWithDrawingFromScratch("zoomed");
    tickAt(window, 400, 450);
    compareWithDrawingFromScratch("tick while zoomed");
    plot.xAxis->moveRange(-150);
    plot.replot();
    compareWithDrawingFromScratch("panned");
    plot.setFixedSize(430, 470);
    QTRY_COMPARE(plot.size(), QSize(430, 470));
    compareWithDrawingFromScratch("resized");
}

void TestWindowLiveView::backgroundShowsUnderTheTrace_data() {
    QTest::addColumn<QBrush>("plotBackground");
    QTest::addColumn<QBrush>("axesBackground");
    const QColor blue(40, 60, 200);
    QTest::newRow("the plot's background colour") << QBrush(blue) << QBrush();
    QTest::newRow("a pattern as the plot's background")
        << QBrush(blue, Qt::Dense4Pattern) << QBrush();
    QTest::newRow("a background of the axis rectangle") << QBrush(Qt::white) << QBrush(blue);
}

// The trace's picture may be opaque, filled with what lies under it, and the plot's background
// is then not painted under it: whatever lies there, the trace must change no pixel but its own.
void TestWindowLiveView::backgroundShowsUnderTheTrace() {
    QFETCH(QBrush, plotBackground);
    QFETCH(QBrush, axesBackground);
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    PlotArea& plot = *window.graphWidget;
    QVERIFY(showWithSmallPlot(window));
    showOnlyTheTrace(plot);
    tickZigzag(window);
    plot.setBackground(plotBackground);
    plot.axisRect()->setBackground(axesBackground);
    // Rendered onto green, which shows through wherever nothing paints.
    const auto render = [&plot] {
        plot.replot();
        QImage image(plot.size(), QImage::Format_RGB32);
        image.fill(Qt::green);
        plot.render(&image);
        return image;
    };
    const QImage withTrace = render();
    plot.layer(PlotArea::TRACE_LAYER)->setVisible(false);
    const QImage withoutTrace = render();
    int traced = 0;
    for (int y = 0; y < withTrace.height(); ++y) {
        for (int x = 0; x < withTrace.width(); ++x) {
            if (withTrace.pixel(x, y) == withoutTrace.pixel(x, y)) continue;
            QCOMPARE(withTrace.pixelColor(x, y), TRACE_RED);
            ++traced;
        }
    }
    QVERIFY(traced > 100);
}

QTEST_MAIN(TestWindowLiveView)
#include "window_live_view_test.moc"
