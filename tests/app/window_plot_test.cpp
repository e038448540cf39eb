// Limit lines dragged by real mouse events on the shown main window's plot, through the window's
// coupling and write-back to the simulated adapter; and moves by program, which write nothing.

#include <QtTest>
#include <optional>

#include "calibration/coupling.h"
#include "diagnostic_capture.h"
#include "plot_mouse.h"
#include "report_text.h"
#include "window_under_test.h"

using namespace protocol;

namespace {
// Where the pointer runs along a line: clear of every crossing line.
constexpr double ALONG = 500;
}  // namespace

class WindowPlotTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void leftLineDraggedIntoRightWritesBothAGapApart();
    void gearDownDragPushingSequentialLinesWritesBoth_data();
    void gearDownDragPushingSequentialLinesWritesBoth();
    void programMovesWriteNothing();
    void dragEndingDuringReadBackWins();

private:
    struct Notification {
        enum class Kind { Moved, DragEnd } kind;
        const LimitLine* line;
        std::size_t reportsSent;  // by the adapter's count, once the window's handlers have run
    };

    // Shows the window at a fixed size and logs the lines' notifications after the window's
    // own handlers.
    [[nodiscard]] bool show(WindowUnderTest& test);
    // Connects; the live view is stopped, so the read-back values move no line.
    [[nodiscard]] bool connectAdapter(WindowUnderTest& test);
    // Presses on the line, moves the pointer with the left button held through `path` (along
    // the line's axis), and releases there.
    void drag(WindowUnderTest& test, LimitLine* line, const QList<double>& path);

    QSet<const LimitLine*> movedLines() const;
    QList<const LimitLine*> dragEnds() const;
    std::size_t reportsSentWhileMoving() const;
    QStringList& diagnosticLines() { return diagnostics_->lines; }

    QList<Notification> log_;
    int flagsBeforeRelease_ = -1;
    std::optional<DiagnosticCapture> diagnostics_;
};

void WindowPlotTest::init() {
    log_.clear();
    flagsBeforeRelease_ = -1;
    diagnostics_.emplace();
}

void WindowPlotTest::cleanup() {
    diagnostics_.reset();
}

bool WindowPlotTest::show(WindowUnderTest& test) {
    test.window->resize(1400, 900);
    test.window->show();
    if (!QTest::qWaitForWindowExposed(test.window.get())) return false;
    test.window->graphWidget->replot();
    const LimitLines& lines = test.window->lines;
    for (const LimitLine* line :
         {lines[Line::Left], lines[Line::Right], lines[Line::GearUp], lines[Line::GearDown],
          lines[Line::SeqUp], lines[Line::SeqDown]}) {
        const auto logAs = [this, &test, line](Notification::Kind kind) {
            return [this, &test, line, kind] {
                log_.append({kind, line, test.adapter().received().size()});
            };
        };
        connect(line, &LimitLine::positionChanged, this, logAs(Notification::Kind::Moved));
        connect(line, &LimitLine::dragFinished, this, logAs(Notification::Kind::DragEnd));
    }
    return true;
}

bool WindowPlotTest::connectAdapter(WindowUnderTest& test) {
    const bool connected = test.connectAndSettle();
    diagnosticLines().clear();
    return connected && log_.isEmpty();
}

void WindowPlotTest::drag(WindowUnderTest& test, LimitLine* line, const QList<double>& path) {
    PlotArea* plot = test.window->graphWidget;
    press(plot, pixelOn(*plot, line, ALONG));
    QPoint pointer;
    for (const double to : path) {
        pointer = line->orientation() == LimitLine::Orientation::Vertical
                      ? pixelAt(*plot, to, ALONG)
                      : pixelAt(*plot, ALONG, to);
        moveMouse(plot, pointer, Qt::LeftButton);
    }
    flagsBeforeRelease_ = test.window->lines_changed.flags();
    release(plot, pointer);
}

QSet<const LimitLine*> WindowPlotTest::movedLines() const {
    QSet<const LimitLine*> moved;
    for (const Notification& entry : log_)
        if (entry.kind == Notification::Kind::Moved) moved.insert(entry.line);
    return moved;
}

QList<const LimitLine*> WindowPlotTest::dragEnds() const {
    QList<const LimitLine*> ends;
    for (const Notification& entry : log_)
        if (entry.kind == Notification::Kind::DragEnd) ends.append(entry.line);
    return ends;
}

std::size_t WindowPlotTest::reportsSentWhileMoving() const {
    std::size_t sent = 0;
    for (const Notification& entry : log_)
        if (entry.kind == Notification::Kind::Moved) sent = std::max(sent, entry.reportsSent);
    return sent;
}

void WindowPlotTest::leftLineDraggedIntoRightWritesBothAGapApart() {
    WindowUnderTest test;
    QVERIFY(show(test));
    QVERIFY(connectAdapter(test));
    const LimitLines& lines = test.window->lines;

    drag(test, lines[Line::Left], {500, 695});
    // The coupling pushed the right line while the pointer moved, and marked both lines.
    QCOMPARE(flagsBeforeRelease_, int(PendingLines::flagsOf({Line::Left, Line::Right})));
    QCOMPARE(movedLines(), (QSet<const LimitLine*>{lines[Line::Left], lines[Line::Right]}));
    const double left = lines[Line::Left]->position();
    const double right = lines[Line::Right]->position();
    QVERIFY2(qAbs(left - 695) < 5, qPrintable(QString::number(left)));
    QCOMPARE(right, left + 10);
    // One drag end, after every move; nothing was written before it.
    QCOMPARE(dragEnds(), QList<const LimitLine*>{lines[Line::Left]});
    QCOMPARE(log_.last().kind, Notification::Kind::DragEnd);
    QCOMPARE(reportsSentWhileMoving(), 0U);

    // The dragged line's report at once; the pushed line's a report gap later, then the line
    // holding a single space. Both positions are between 512 and 767: high byte 2.
    QVERIFY(diagnosticLines().isEmpty());
    const QStringList expected{QStringLiteral("0 12 0 0 2 %1").arg(int(left) - 512),
                               QStringLiteral("0 13 0 0 2 %1").arg(int(right) - 512)};
    QTRY_COMPARE(reportTexts(test.adapter().received()), expected);
    const std::vector<ReceivedReport> received = test.adapter().received();
    QCOMPARE(reportsTooEarly(received), QStringList());
    QTRY_COMPARE(diagnosticLines(), QStringList{" "});
    QCOMPARE(int(test.window->lines_changed.flags()), 0);
    QCOMPARE(dragEnds().size(), 1);
}

void WindowPlotTest::gearDownDragPushingSequentialLinesWritesBoth_data() {
    QTest::addColumn<bool>("adapter");
    QTest::addColumn<QStringList>("diagnostics");
    QTest::addColumn<QString>("status");  // empty: as it was

    QTest::newRow("adapter connected") << true << QStringList{} << QString();
    QTest::newRow("no adapter") << false << QStringList{"cannot send data seq"}
                                << QStringLiteral("something went wrong :(");
}

void WindowPlotTest::gearDownDragPushingSequentialLinesWritesBoth() {
    QFETCH(bool, adapter);
    QFETCH(QStringList, diagnostics);
    QFETCH(QString, status);
    WindowUnderTest test;
    QVERIFY(show(test));
    if (adapter)
        QVERIFY(connectAdapter(test));
    else
        test.adapter().unplug();
    const LimitLines& lines = test.window->lines;
    const QString statusBefore = test.window->labelStatus->text();
    const QString styleSheetBefore = test.window->labelStatus->styleSheet();

    drag(test, lines[Line::GearDown], {350, 590});
    // The hidden sequential lines were pushed while the pointer moved.
    QCOMPARE(flagsBeforeRelease_,
             int(PendingLines::flagsOf({Line::GearDown, Line::SeqDown, Line::SeqUp})));
    QCOMPARE(movedLines(), (QSet<const LimitLine*>{lines[Line::GearDown], lines[Line::SeqDown],
                                                   lines[Line::SeqUp]}));
    const double down = lines[Line::GearDown]->position();
    QVERIFY2(qAbs(down - 590) < 5, qPrintable(QString::number(down)));
    QCOMPARE(lines[Line::SeqDown]->position(), down + 10);
    QCOMPARE(lines[Line::SeqUp]->position(), down + 20);
    QCOMPARE(lines[Line::GearUp]->position(), 700.0);
    QCOMPARE(dragEnds(), QList<const LimitLine*>{lines[Line::GearDown]});
    QCOMPARE(log_.last().kind, Notification::Kind::DragEnd);
    QCOMPARE(reportsSentWhileMoving(), 0U);

    // Both reports back to back, and nothing left to send: the gear-up line (700: 2, 188) before
    // the gear-down line, the sequential-down line before the sequential-up line, each high byte
    // first; all pushed positions are between 512 and 767. A failure shows in red.
    const QStringList expected{
        QStringLiteral("0 10 2 188 2 %1").arg(int(down) - 512),
        QStringLiteral("0 17 2 %1 2 %2").arg(int(down + 10) - 512).arg(int(down + 20) - 512)};
    QTRY_VERIFY(!test.window->link->isBusy());
    QCOMPARE(reportTexts(test.adapter().received()), adapter ? expected : QStringList{});
    QCOMPARE(diagnosticLines(), diagnostics);
    QCOMPARE(test.window->labelStatus->text(), status.isEmpty() ? statusBefore : status);
    QCOMPARE(test.window->labelStatus->styleSheet(),
             status.isEmpty() ? styleSheetBefore : QStringLiteral("color: red"));
    QCOMPARE(test.window->lines_changed.flags(), PendingLines::flagOf(Line::GearDown));
}

void WindowPlotTest::programMovesWriteNothing() {
    WindowUnderTest test;
    QVERIFY(show(test));
    QVERIFY(connectAdapter(test));
    const LimitLines& lines = test.window->lines;

    lines[Line::Left]->setPosition(695);
    lines[Line::GearDown]->setPosition(590);
    QCOMPARE(movedLines(),
             (QSet<const LimitLine*>{lines[Line::Left], lines[Line::Right], lines[Line::GearDown],
                                     lines[Line::SeqDown], lines[Line::SeqUp]}));
    QCOMPARE(lines[Line::Right]->position(), 705.0);
    QCOMPARE(test.window->lines_changed.flags(),
             PendingLines::flagsOf(
                 {Line::Left, Line::Right, Line::GearDown, Line::SeqDown, Line::SeqUp}));
    QVERIFY(dragEnds().isEmpty());
    // A write would have gone out at once: the sender is idle.
    QVERIFY(!test.window->link->isBusy());
    QVERIFY(test.adapter().received().empty());
    QVERIFY(diagnosticLines().isEmpty());
}

// The user's drop is newer than the stored value that a running read-back brings: the line
// stays where it was dropped, and that is what is written. The other lines still take their
// read-back values.
void WindowPlotTest::dragEndingDuringReadBackWins() {
    WindowUnderTest test;
    QVERIFY(show(test));
    QVERIFY(connectAdapter(test));
    test.window->DVPupdate_plot_data();  // takes in the connection's read-backs
    QCOMPARE(test.window->link->state().plotChanged, std::uint8_t(0));
    StoredValues stored = test.adapter().stored();
    stored.lines.left = 250;
    test.adapter().setStored(stored);
    LimitLines& lines = test.window->lines;

    test.window->button1DVP->click();
    // The gear lines' stored values have arrived and wait for the next tick.
    QTRY_VERIFY(test.window->link->state().plotChanged & reportOf(Line::GearUp).arrived);
    drag(test, lines[Line::GearUp], {750, 800});
    const double dropped = lines[Line::GearUp]->position();
    QVERIFY(dropped > 790);
    QTRY_VERIFY(test.window->link->state().plotChanged & reportOf(Line::Left).arrived);
    test.window->DVPupdate_plot_data();
    QCOMPARE(lines[Line::GearUp]->position(), dropped);
    QCOMPARE(lines[Line::Left]->position(), 250.0);

    QTRY_VERIFY(!test.window->link->isBusy());
    QCOMPARE(test.adapter().stored().lines.gearUp, std::uint16_t(dropped));
    test.window->DVPupdate_plot_data();
    QCOMPARE(lines[Line::GearUp]->position(), dropped);
}

QTEST_MAIN(WindowPlotTest)
#include "window_plot_test.moc"
