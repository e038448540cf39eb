// Demo mode as the program runs it: the window that --demo opens, over the simulated adapter
// built into the program, with the window's own timers running. The test functions run in order
// on one window, as a user who starts the demo sees it: the connection, the lines at the stored
// values, the growing trace, the indicators following the scripted shifter, a dragged line
// stored by the adapter and read back, and the guided calibration, whose positions the demo's
// stick goes to.

#include <QtTest>
#include <array>
#include <cmath>
#include <optional>
#include <set>

#include "adapter/adapter_link.h"
#include "app/main_window.h"
#include "diagnostic_capture.h"
#include "guided_window/guided_panel.h"
#include "line_positions_shown.h"
#include "plot/limit_line.h"
#include "plot/plot_area.h"
#include "plot_mouse.h"
#include "simulator/demo_stick.h"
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

// Where the demo's stick rests, in neutral and in each gear, and the gear the adapter reports
// there against the lines it has stored. The script's noise keeps the stick within a few units
// of these points while it rests.
struct Rest {
    double x;
    double y;
    int gear;  // 0: neutral
};
constexpr std::array<Rest, 7> RESTS{{
    {510, 530, 0},
    {290, 890, 1},
    {290, 170, 2},
    {510, 890, 3},
    {510, 170, 4},
    {730, 890, 5},
    {730, 170, 6},
}};
constexpr double NEAR_REST = 10;

const Rest* restAt(QPointF point) {
    for (const Rest& rest : RESTS)
        if (qAbs(point.x() - rest.x) <= NEAR_REST && qAbs(point.y() - rest.y) <= NEAR_REST)
            return &rest;
    return nullptr;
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
    void guidedCalibrationTakesEachPositionWhereTheStickGoes();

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

// The read-back of the connection brings the demo adapter's stored values, a careful user's
// lines for its shifter: left 400 and right 620, midway between the columns; gear-up 710 and
// gear-down 350, halfway from neutral to the rows; sequential up 620 and down 440; and the model
// G27.
void DemoTest::linesStandAtTheStoredValues() {
    const LinePositions stored = {
        .gearUp = 710, .gearDown = 350, .left = 400, .right = 620, .seqUp = 620, .seqDown = 440};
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

// At every live-view tick at most one gear indicator is lit, and where the marker rests in
// neutral or a gear, the indicator of that gear (none in neutral); over a few seconds the stick
// goes through neutral and several gears in their order, presses a button and pushes the hat.
void DemoTest::indicatorsFollowTheScriptedShifter() {
    QList<int> gears;  // the lit gear at each tick, 0 for none, repeats folded
    std::set<int> restsChecked;
    bool buttonLit = false;
    std::set<int> hatStates;  // how many arrows were lit at each tick
    QString mismatch;
    const QMetaObject::Connection afterEachTick =
        connect(window().timer, &QTimer::timeout, this, [&] {
            const QList<int> lit = litIndicators(window().gearButtons, BRIGHT);
            const int gear = lit.isEmpty() ? 0 : lit.first();
            const QPointF marker(window().link->state().AXISX, window().link->state().AXISY);
            const Rest* rest = restAt(marker);
            if (rest) restsChecked.insert(rest->gear);
            if (lit.size() > 1 || (rest && gear != rest->gear))
                mismatch = QStringLiteral("gears %1 lit, marker at (%2, %3) resting in gear %4")
                               .arg(toText(lit))
                               .arg(marker.x())
                               .arg(marker.y())
                               .arg(rest ? rest->gear : -1);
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
            return !mismatch.isEmpty() || (distinctGears() >= 4 && restsChecked.size() >= 4 &&
                                           buttonLit && hatStates == std::set<int>{0, 1});
        },
        20'000);
    disconnect(afterEachTick);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY2(seen,
             qPrintable(QStringLiteral("gears %1, rests checked %2, a button lit: %3, arrows lit "
                                       "at once: %4")
                            .arg(toText(gears),
                                 toText(QList<int>(restsChecked.begin(), restsChecked.end())),
                                 buttonLit ? "yes" : "no",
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
    LimitLine* left = window().lines[Line::Left];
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

// The whole capture, at the settling rule the window uses: the demo's stick goes to each position
// asked for and rests there with its noise, so that every position is taken where the demo holds
// it, and the suggestion for it is whole. Cancel lets the stick walk again.
void DemoTest::guidedCalibrationTakesEachPositionWhereTheStickGoes() {
    GuidedCalibration& guided = window().guidedPanel->flow();
    QTest::mouseClick(window().buttonGuided, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(guided.stage(), GuidedCalibration::Stage::Suggested, 60'000);

    QCOMPARE(guided.asked().size(), std::size_t(8));  // the demo's G27: no sequential pushes
    for (const HeldPositionDefinition* position : guided.asked()) {
        const ScriptedStick::Point held = DemoStick::heldPoint(position->position);
        const std::vector<HeldSample>& samples =
            samplesOf(guided.recording().samples, position->position);
        QVERIFY2(!samples.empty(), position->key);
        for (const HeldSample& sample : samples)
            QVERIFY2(qAbs(sample.x - held.x) <= ScriptedStick::NOISE &&
                         qAbs(sample.y - held.y) <= ScriptedStick::NOISE,
                     position->key);
    }
    QVERIFY(guided.suggestion().refusals.empty());

    QTest::mouseClick(window().guidedPanel->buttonCancel, Qt::LeftButton);
    QCOMPARE(guided.stage(), GuidedCalibration::Stage::Closed);
    const std::size_t walked = window().positionHistory.size();
    std::set<std::pair<int, int>> points;
    QTRY_VERIFY(
        (points.insert({window().link->state().AXISX / 50, window().link->state().AXISY / 50}),
         window().positionHistory.size() > walked + 20 && points.size() > 3));
}

QTEST_MAIN(DemoTest)
#include "demo_test.moc"
