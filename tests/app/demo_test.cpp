// Demo mode as the program runs it: the window that --demo opens, over the simulated adapter
// built into the program, with the window's own timers running. The test functions run in order
// on one window, as a user who starts the demo sees it: the connection, the lines at the stored
// values, the growing trace, the indicators following the scripted shifter, and a dragged line
// stored by the adapter and read back.

#include <QtTest>
#include <cmath>
#include <optional>
#include <set>

#include "adapter/adapter_link.h"
#include "app/main_window.h"
#include "diagnostic_capture.h"
#include "line_positions_shown.h"
#include "plot/limit_line.h"
#include "plot/plot_area.h"
#include "plot_mouse.h"
#include "simulator/simulated_adapter.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* BRIGHT = "background-color:rgb(255,0,0)";
constexpr const char* DARK = "background-color:rgb(150,0,0)";

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

QList<int> litIndicators(const QList<QPushButton*>& indicators, const char* lit) {
    QList<int> numbers;
    for (int index = 0; index < indicators.size(); ++index)
        if (indicators[index]->styleSheet() == QLatin1String(lit)) numbers << index + 1;
    return numbers;
}

// The gear whose zone holds the point, by the lines the window shows: the vertical lines split
// the columns (1-2, 3-4, 5-6), above the gear-up line the odd gear, below the gear-down line the
// even one; 0 for neutral.
int gearZone(double x, double y, const LimitLines& lines) {
    const int column = x < std::trunc(lines.xLimit1->position())   ? 0
                       : x > std::trunc(lines.xLimit2->position()) ? 2
                                                                   : 1;
    if (y > std::trunc(lines.yLimitGearUp->position())) return 2 * column + 1;
    if (y < std::trunc(lines.yLimitGearDown->position())) return 2 * column + 2;
    return 0;
}

QString toText(const QList<int>& numbers) {
    QStringList texts;
    for (const int number : numbers) texts << QString::number(number);
    return texts.join(u' ');
}

int redTracePixels(PlotArea& plot) {
    const QImage image = plot.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(210, 0, 0)) ++count;
    return count;
}

}  // namespace

class DemoTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void connectsAtTheWatchdogsFirstTicks();
    void linesStandAtTheStoredValues();
    void traceGrows();
    void indicatorsFollowTheScriptedShifter();
    void draggedLineIsStoredAndReadBack();

private:
    MyWidget& window() { return *demo_.window; }
    SimulatedAdapter& adapter() { return *demo_.adapter; }

    std::optional<DiagnosticCapture> diagnostics_;  // the echo of a hundred reports a second
    DemoWindow demo_;
};

void DemoTest::initTestCase() {
    diagnostics_.emplace();
    demo_ = makeDemoWindow();
    QCOMPARE(window().windowTitle(), utf8("Drelvan, Logitech shifter calibration (demo)"));
    QCOMPARE(window().labelStatus->text(), utf8("Urządzenie nie jest podłączone!"));
    for (QTimer* timer : {window().timer, window().timer2, window().timer3})
        QVERIFY(timer->isActive());
    window().resize(1400, 900);
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
}

void DemoTest::cleanupTestCase() {
    demo_ = {};
    diagnostics_.reset();
}

void DemoTest::connectsAtTheWatchdogsFirstTicks() {
    QTRY_COMPARE_WITH_TIMEOUT(window().labelStatus->text(), utf8("Urządzenie podłączone!"), 3000);
    QCOMPARE(window().labelStatus->styleSheet(), QStringLiteral("color: green"));
    QCOMPARE(adapter().openHandleCount(), 1);
}

// The read-back of the connection brings the simulated adapter's start values: left 300,
// right 370 (the right line starts at 700 in the window), gear-up 700, gear-down 300,
// sequential up 600 and down 400; and the model G27.
void DemoTest::linesStandAtTheStoredValues() {
    const LinePositions stored = {
        .gearUp = 700, .gearDown = 300, .left = 300, .right = 370, .seqUp = 600, .seqDown = 400};
    QCOMPARE(adapter().stored().lines, stored);
    QTRY_COMPARE_WITH_TIMEOUT(positionsShown(window().lines), stored, 5000);
    QTRY_COMPARE(window().buttonG27->styleSheet(), QLatin1String(DARK));
}

void DemoTest::traceGrows() {
    PositionHistory& history = window().positionHistory;
    const std::size_t before = history.size();
    const int redBefore = redTracePixels(*window().graphWidget);
    QTRY_VERIFY(history.size() > before + 20);
    std::set<std::pair<int, int>> points;
    for (std::size_t index = before; index < history.size(); ++index)
        points.insert({history.xAxis[index], history.yAxis[index]});
    QVERIFY2(points.size() > 10, qPrintable(QString::number(points.size())));
    QTRY_VERIFY(redTracePixels(*window().graphWidget) > redBefore + 100);
}

// At every live-view tick the lit gear indicator is the zone in which the marker stands; over a
// few seconds the stick goes through neutral and several gears in their order, presses a button
// and pushes the hat.
void DemoTest::indicatorsFollowTheScriptedShifter() {
    QList<int> gears;  // the lit gear at each tick, 0 for none, repeats folded
    bool buttonLit = false;
    std::set<int> hatStates;  // how many arrows were lit at each tick
    QString mismatch;
    const QMetaObject::Connection afterEachTick =
        connect(window().timer, &QTimer::timeout, this, [&] {
            const QList<int> lit = litIndicators(window().gearButtons, BRIGHT);
            const int gear = lit.isEmpty() ? 0 : lit.first();
            const QPointF marker(window().link->state().AXISX, window().link->state().AXISY);
            const int zone = gearZone(marker.x(), marker.y(), window().lines);
            if (lit.size() > 1 || gear != zone)
                mismatch = QStringLiteral("gear %1 lit, marker at (%2, %3) in zone %4")
                               .arg(gear)
                               .arg(marker.x())
                               .arg(marker.y())
                               .arg(zone);
            if (gears.isEmpty() || gears.last() != gear) gears.append(gear);
            buttonLit = buttonLit || !litIndicators(window().buttonsButtons, DARK).isEmpty();
            int arrows = 0;
            for (const QPushButton* arrow : {window().buttonUp, window().buttonDown,
                                             window().buttonLeft, window().buttonRight})
                arrows += arrow->styleSheet() == QLatin1String(DARK) ? 1 : 0;
            hatStates.insert(arrows);
        });
    const auto distinctGears = [&] {
        return std::set<int>(gears.begin(), gears.end()).size() - (gears.contains(0) ? 1 : 0);
    };
    const bool seen = QTest::qWaitFor(
        [&] {
            return !mismatch.isEmpty() ||
                   (distinctGears() >= 4 && buttonLit && hatStates == std::set<int>{0, 1});
        },
        20'000);
    disconnect(afterEachTick);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY2(seen, qPrintable(QStringLiteral("gears %1, a button lit: %2, arrows lit at once: %3")
                                  .arg(toText(gears), buttonLit ? "yes" : "no",
                                       toText(QList<int>(hatStates.begin(), hatStates.end())))));

    // Neutral between gears, and each gear the one after the last, 6 followed by 1.
    const QList<int> engaged = [&] {
        QList<int> list = gears;
        list.removeAll(0);
        return list;
    }();
    for (qsizetype index = 1; index < gears.size(); ++index)
        QVERIFY2(gears[index - 1] == 0 || gears[index] == 0,
                 qPrintable(QStringLiteral("gear %1 straight after %2")
                                .arg(gears[index])
                                .arg(gears[index - 1])));
    for (qsizetype index = 1; index < engaged.size(); ++index)
        QCOMPARE(engaged[index], engaged[index - 1] % 6 + 1);
}

// The drag of the left line ends with the line's write; the simulated adapter stores it, and the
// read-back of the read-values button brings it back to the line.
void DemoTest::draggedLineIsStoredAndReadBack() {
    PlotArea* plot = window().graphWidget;
    LimitLine* left = window().lines.xLimit1;
    constexpr double along = 650;  // between the bands: no trace runs across the line there
    const QPoint target = pixelAt(*plot, 250, along);
    press(plot, pixelOn(*plot, left, along));
    moveMouse(plot, target, Qt::LeftButton);
    release(plot, target);
    const double dragged = left->position();
    QVERIFY2(qAbs(dragged - 250) < 5, qPrintable(QString::number(dragged)));

    const auto stored = static_cast<std::uint16_t>(std::trunc(dragged));
    QTRY_COMPARE(adapter().stored().lines.left, stored);

    diagnostics_->lines.clear();
    QTest::mouseClick(window().button1DVP, Qt::LeftButton);
    const QString reply = QStringLiteral("0 12 0 0 %1 %2 ").arg(stored >> 8).arg(stored & 0xFF);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(diagnostics_->lines.cbegin(), diagnostics_->lines.cend(),
                    [&](const QString& line) { return line.startsWith(reply); }),
        5000);
    QTRY_COMPARE(left->position(), double(stored));
    QTRY_VERIFY(!window().link->isBusy());
    QCOMPARE(left->position(), double(stored));
    QCOMPARE(adapter().stored().lines.left, stored);
}

QTEST_MAIN(DemoTest)
#include "demo_test.moc"
