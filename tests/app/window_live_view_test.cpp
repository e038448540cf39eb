// The live view on the real window: marker, history and trace, the indicators, and the line
// values the adapter reports back.

#include <QPainter>
#include <QtTest>

#include "calibration/coupling.h"
#include "diagnostic_capture.h"
#include "plot/limit_line.h"
#include "plot/marker.h"
#include "plot/plot_area.h"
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

struct Positions {
    double left, right, gearUp, seqUp, seqDown, gearDown;
    static Positions of(const LimitLines& lines) {
        return {lines.xLimit1->position(),       lines.xLimit2->position(),
                lines.yLimitGearUp->position(),  lines.yLimitSeqUp->position(),
                lines.yLimitSeqDown->position(), lines.yLimitGearDown->position()};
    }
    bool operator==(const Positions&) const = default;
};

constexpr Positions START{300, 700, 700, 600, 400, 300};

// The points of the marker's graph: what the plot draws for the marker.
QList<QPointF> markerPoints(const MyWidget& window) {
    QList<QPointF> points;
    for (QCPLayerable* layerable : window.graphWidget->layer(PlotArea::MARKER_LAYER)->children())
        if (const auto* graph = qobject_cast<const QCPGraph*>(layerable))
            for (const QCPGraphData& point : *graph->data())
                points << QPointF(point.key, point.value);
    return points;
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

}  // namespace

class TestWindowLiveView : public QObject {
    Q_OBJECT
private slots:
    void firstTicksWithoutAdapter();
    void gearIndicator_data();
    void gearIndicator();
    void buttonAndHatIndicators_data();
    void buttonAndHatIndicators();
    void readBackValuesMoveLinesAndSendNothing();
    void appliesOnlyTheFlaggedValues_data();
    void appliesOnlyTheFlaggedValues();
    void sequentialValuesApplyOnlyBetweenTheGearLines_data();
    void sequentialValuesApplyOnlyBetweenTheGearLines();
    void clearPlotThenOneTick();
    void traceIsThePolylineOfTheHistory();
};

void TestWindowLiveView::firstTicksWithoutAdapter() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    QCOMPARE(markerPoints(window), QList<QPointF>{QPointF(800, 800)});
    for (int tick = 1; tick <= 3; ++tick) {
        window.DVPupdate_plot_data();
        QCOMPARE(window.positionHistory.size(), std::size_t(tick));
    }
    QCOMPARE(markerPoints(window), QList<QPointF>{QPointF(550, 650)});
    QCOMPARE(window.positionHistory.xAxis, std::vector<std::uint16_t>(3, 550));
    QCOMPARE(window.positionHistory.yAxis, std::vector<std::uint16_t>(3, 650));
    QCOMPARE(litIndicators(window.gearButtons, BRIGHT), QList<int>{});
    QCOMPARE(litIndicators(window.buttonsButtons, DARK), QList<int>{});
    QCOMPARE(litArrow(window), QStringLiteral("up"));  // button byte B is 0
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
    window.link->state().currentGear = 4;
    window.DVPupdate_plot_data();  // a gear lit before must go out again
    window.link->state().currentGear = static_cast<std::uint8_t>(gearByte);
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
    window.link->state().reportBuffer6 = 255;
    window.link->state().reportBuffer7 = 15;
    window.DVPupdate_plot_data();  // lit before, so the tick must put the idle grey back
    window.link->state().reportBuffer6 = static_cast<std::uint8_t>(byteA);
    window.link->state().reportBuffer7 = static_cast<std::uint8_t>(byteB);
    window.DVPupdate_plot_data();
    QCOMPARE(litIndicators(window.buttonsButtons, DARK), litButtons);
    QCOMPARE(litArrow(window), arrow);
}

// Stored values come back through the read-back of the connection; the next tick moves the lines
// through the coupling, in the order gear-up, gear-down, left, right, then the sequential pair,
// and writes nothing.
void TestWindowLiveView::readBackValuesMoveLinesAndSendNothing() {
    WindowUnderTest test;
    StoredValues stored;
    stored.gearUp = 350;
    stored.gearDown = 100;
    stored.xLine1 = 400;
    stored.xLine2 = 405;
    stored.seqDown = 200;
    stored.seqUp = 250;
    test.adapter().setStored(stored);
    QVERIFY(test.connectAndSettle());
    MyWidget& window = *test.window;
    QCOMPARE(Positions::of(window.lines), START);

    window.DVPupdate_plot_data();
    QCOMPARE(Positions::of(window.lines), (Positions{395, 405, 350, 250, 200, 100}));
    // A push to exactly 10 marks the pusher too: the gear-up line pushed the sequential-up line.
    QCOMPARE(window.lines_changed.flags(), PENDING_SEQ_DOWN | PENDING_SEQ_UP | PENDING_GEAR_UP |
                                               PENDING_X_LINE_2 | PENDING_X_LINE_1);
    QCOMPARE(window.link->state().plotChanged, std::uint8_t(0));

    // A write would have gone out within the tick, or wait in the sender: it is idle.
    QCoreApplication::processEvents();
    QVERIFY(!window.link->isBusy());
    QCOMPARE(reportTexts(test.adapter().received()), QStringList{});
}

void TestWindowLiveView::appliesOnlyTheFlaggedValues_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<Positions>("expected");
    // Slots: gear-up 650, gear-down 250, left 200, right 800, sequential 450 and 550.
    QTest::newRow("gear lines and right line") << 5 << Positions{300, 800, 650, 600, 400, 250};
    QTest::newRow("left line") << 2 << Positions{200, 700, 700, 600, 400, 300};
    QTest::newRow("sequential lines by size") << 8 << Positions{300, 700, 700, 550, 450, 300};
    QTest::newRow("none") << 0 << START;
}

void TestWindowLiveView::appliesOnlyTheFlaggedValues() {
    QFETCH(int, flags);
    QFETCH(Positions, expected);
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.link->state().plotValues = {650, 250, 200, 800, 550, 450};
    window.link->state().plotChanged = static_cast<std::uint8_t>(flags);
    window.DVPupdate_plot_data();
    QCOMPARE(Positions::of(window.lines), expected);
    QCOMPARE(window.link->state().plotChanged, std::uint8_t(0));
    QCOMPARE(window.lines_changed.flags(), std::uint8_t(0));  // nothing came within 10

    // The same values again: the lines stand there already, so nothing moves or is marked.
    window.link->state().plotChanged = static_cast<std::uint8_t>(flags);
    window.DVPupdate_plot_data();
    QCOMPARE(Positions::of(window.lines), expected);
    QCOMPARE(window.link->state().plotChanged, std::uint8_t(0));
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
        << 310 << 690 << true << int(PENDING_GEAR_UP | PENDING_GEAR_DOWN);
    QTest::newRow("one unit past the lower edge") << 309 << 690 << false << 0;
    QTest::newRow("one unit past the upper edge") << 310 << 691 << false << 0;
    QTest::newRow("inside") << 420 << 580 << true << 0;
}

// Values that would push a gear line are left unapplied, with their flag, and said once.
void TestWindowLiveView::sequentialValuesApplyOnlyBetweenTheGearLines() {
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, applied);
    QFETCH(int, pending);
    DiagnosticCapture diagnostics;
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    AdapterState& state = window.link->state();
    state.plotValues[4] = static_cast<std::uint16_t>(first);
    state.plotValues[5] = static_cast<std::uint16_t>(second);
    state.plotChanged = PLOT_SEQ_LINES;
    window.DVPupdate_plot_data();
    window.DVPupdate_plot_data();

    const Positions expected = applied ? Positions{300,
                                                   700,
                                                   700,
                                                   double(std::max(first, second)),
                                                   double(std::min(first, second)),
                                                   300}
                                       : START;
    QCOMPARE(Positions::of(window.lines), expected);
    QCOMPARE(int(window.lines_changed.flags()), pending);
    QCOMPARE(state.plotChanged, applied ? std::uint8_t(0) : std::uint8_t(PLOT_SEQ_LINES));
    const QStringList refusal{QStringLiteral("sequential lines read back as %1 and %2 do not fit "
                                             "between the gear lines; left where they are")
                                  .arg(first)
                                  .arg(second)};
    QCOMPARE(diagnostics.lines, applied ? QStringList{} : refusal);
}

void TestWindowLiveView::clearPlotThenOneTick() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.DVPclearDVPplot();  // on an empty history
    QCOMPARE(window.positionHistory.size(), std::size_t(0));
    for (int tick = 0; tick < 3; ++tick) window.DVPupdate_plot_data();
    window.link->state().AXISX = 100;
    window.link->state().AXISY = 900;
    window.DVPupdate_plot_data();
    window.DVPclearDVPplot();
    QCOMPARE(window.positionHistory.size(), std::size_t(0));
    QCOMPARE(markerPoints(window), QList<QPointF>{QPointF(100, 900)});
    window.DVPupdate_plot_data();
    QCOMPARE(window.positionHistory.xAxis, std::vector<std::uint16_t>{100});
    QCOMPARE(window.positionHistory.yAxis, std::vector<std::uint16_t>{900});
}

// The trace is drawn a segment per tick onto a kept image; what the plot shows must be the
// history's polyline, drawn here on its own through the plot's mapping: every pixel of the one
// within a pixel of the other, both ways.
void TestWindowLiveView::traceIsThePolylineOfTheHistory() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.graphWidget->setFixedSize(500, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto tickAt = [&window](int x, int y) {
        window.link->state().AXISX = static_cast<std::uint16_t>(x);
        window.link->state().AXISY = static_cast<std::uint16_t>(y);
        window.DVPupdate_plot_data();
    };
    const auto compareWithPolyline = [&window](const char* view) {
        const QImage shown = traceAsShown(window);
        const QImage polyline = polylineOfHistory(window);
        QVERIFY2(redPixels(shown).size() > 500, view);
        QVERIFY2(redPixelsAwayFrom(shown, polyline).isEmpty(), view);  // nothing off the path
        QVERIFY2(redPixelsAwayFrom(polyline, shown).isEmpty(), view);  // nothing of it missing
    };
    for (int step = 0; step < 40; ++step) tickAt(100 + 20 * step, 150 + (step % 7) * 90);
    tickAt(900, 500);
    tickAt(900, 500);  // a resting stick adds nothing to draw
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

QTEST_MAIN(TestWindowLiveView)
#include "window_live_view_test.moc"
