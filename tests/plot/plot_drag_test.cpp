// Drags of the limit lines by real mouse events on an offscreen plot: which line a press grabs,
// what a drag notifies and in which order, the hover cursor, and the view's limits.

#include <QtTest>

#include "adapter/adapter_link.h"
#include "adapter/report_sender.h"
#include "calibration/write_back.h"
#include "calibration_plot.h"
#include "device_send.h"
#include "plot_mouse.h"
#include "recording_status_display.h"
#include "report_text.h"
#include "simulator/simulated_adapter.h"

namespace {

// Drives a CalibrationPlot with mouse and wheel events and checks what its limit lines report.
// Before a test or data row runs, init() builds a new plot and connects the lines' signals to
// log_, which thus holds moves and drag ends in the order they came. The tests turn plot units
// into pixels, press, move and release there, then read log_ through movedLines() and dragEnds().
// The pixel positions hold only for the current view, so they are worked out after the plot is
// shown and again after it is zoomed or panned. These names identify the lines in the log and in
// the data rows.
constexpr std::array<std::pair<Line, const char*>, LINE_COUNT> LINE_NAMES{{
    {Line::Left, "xLimit1"},
    {Line::Right, "xLimit2"},
    {Line::GearUp, "yLimitGearUp"},
    {Line::GearDown, "yLimitGearDown"},
    {Line::SeqUp, "yLimitSeqUp"},
    {Line::SeqDown, "yLimitSeqDown"},
}};

// Turns a name from a data row back into its line. The name must stand in LINE_NAMES, because the
// search result is used without a check for the end.
Line lineCalled(const QString& name) {
    return std::ranges::find_if(
               LINE_NAMES, [&name](const auto& row) { return name == QLatin1String(row.second); })
        ->first;
}

// A wheel notch is 120 in Qt's angle units, so 3 notches are sent as 360. Positive notches zoom in
// and negative ones zoom out. sendEvent delivers the event before it returns, so the caller can
// look at the new range at once.
void turnWheel(QWidget* widget, QPoint at, int notches) {
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
}

}  // namespace

class PlotDragTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layersStackTraceLabelsLines();
    void positioningOperation_data();
    void positioningOperation();
    void boundsClampThePosition();
    void dragNotifiesThenEndsOnce_data();
    void dragNotifiesThenEndsOnce();
    void pressGrabsNearestVisibleLine_data();
    void pressGrabsNearestVisibleLine();
    void hoverShowsSizeCursor_data();
    void hoverShowsSizeCursor();
    void programMovesEndNoDrag();
    void viewStaysInsideLimits();
    void wheelDuringDragDoesNotZoom();
    void dragEndWritesOnlyAtRelease();

private:
    PlotArea& plot() { return calibration_->plot; }
    const LimitLines& lines() const { return calibration_->lines; }
    double unitsPerPixel();
    void showSequentialLines();
    QStringList dragEnds() const;
    // The lines that notified a move, each once, sorted by name. (Pushed lines are logged
    // before their pusher: the coupling's handler is connected first.)
    QStringList movedLines() const;

    // Holds a plot between init() and cleanup() only; plot() and lines() refer into it and must
    // not be used outside that time.
    std::unique_ptr<CalibrationPlot> calibration_;
    // Entries read "xLimit1 moved" or "xLimit1 drag end, flags 0"; dragEnds() and movedLines()
    // depend on this wording.
    QStringList log_;
};

void PlotDragTest::init() {
    calibration_ = std::make_unique<CalibrationPlot>();
    log_.clear();
    // Logged after the coupling's handler has run, with the flags as the drag end finds them.
    for (const auto& [line, name] : LINE_NAMES) {
        LimitLine* limitLine = lines()[line];
        connect(limitLine, &LimitLine::positionChanged, this,
                [this, name] { log_ << QStringLiteral("%1 moved").arg(name); });
        // The flags are read when the signal arrives, not when the connection is made, so the
        // entry shows what the drag left pending.
        connect(limitLine, &LimitLine::dragFinished, this, [this, name] {
            log_ << QStringLiteral("%1 drag end, flags %2")
                        .arg(name)
                        .arg(calibration_->pending.flags());
        });
    }
    // A fixed size keeps the scale the same in all tests. Offsets given in pixels, such as those
    // in pressGrabsNearestVisibleLine_data, rely on it.
    plot().resize(600, 600);
    plot().show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot()));
    // Replotting lays out the axis rectangle for the new size, which the conversion between plot
    // units and pixels needs.
    plot().replot();
}

// Destroys the plot with its lines and their connections, so nothing from this run can write to
// the log of the next.
void PlotDragTest::cleanup() {
    calibration_.reset();
}

// The plot units one pixel covers along x. The mouse moves in whole pixels, so a dragged line can
// miss the wanted value by about this much: with 10 units on roughly 6 pixels, about 1.7 units.
double PlotDragTest::unitsPerPixel() {
    return plot().xAxis->range().size() / plot().axisRect()->width();
}

// The sequential lines start hidden, so a test that wants to grab them or hover over them calls
// this first.
void PlotDragTest::showSequentialLines() {
    lines()[Line::SeqUp]->setVisible(true);
    lines()[Line::SeqDown]->setVisible(true);
}

QStringList PlotDragTest::dragEnds() const {
    return log_.filter(QStringLiteral("drag end"));
}

QStringList PlotDragTest::movedLines() const {
    QStringList moved;
    for (const QString& entry : log_) {
        // The name is the text before the first blank: "yLimitSeqUp moved" gives "yLimitSeqUp".
        const QString name = entry.section(u' ', 0, 0);
        // A drag over several points logs the same line repeatedly, so repeats are dropped; drag
        // end entries fail the test on the ending.
        if (entry.endsWith(QLatin1String(" moved")) && !moved.contains(name)) moved << name;
    }
    // The expected lists have to be in this order too, for instance yLimitGearDown, yLimitSeqDown,
    // yLimitSeqUp.
    moved.sort();
    return moved;
}

void PlotDragTest::layersStackTraceLabelsLines() {
    QCPLayer* trace = plot().layer(PlotArea::TRACE_LAYER);
    QCPLayer* items = plot().layer(PlotArea::ITEM_LAYER);
    QCPLayer* limitLines = plot().layer(PlotArea::LINE_LAYER);
    QVERIFY(trace && items && limitLines);
    // A layer with a higher index is drawn later, so the labels cover the trace and the limit
    // lines cover both.
    QVERIFY(trace->index() < items->index());
    QVERIFY(items->index() < limitLines->index());
    // A buffered layer has its own paint buffer and can be redrawn without redrawing the others.
    for (const QCPLayer* layer : {trace, items, limitLines})
        QCOMPARE(layer->mode(), QCPLayer::lmBuffered);
    QCOMPARE(calibration_->labels.text(TEXT1)->layer(), items);
    QCOMPARE(lines()[Line::Left]->layer(), limitLines);
}

// On a line of its own (owned by the plot), with no coupling: bounds 1..1004, start 300.
void PlotDragTest::positioningOperation_data() {
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QList<double>>("moves");
    QTest::addColumn<QList<double>>("notified");  // the position at every notification

    QTest::newRow("a new position") << false << QList<double>{450.25} << QList<double>{450.25};
    QTest::newRow("the same position") << false << QList<double>{300} << QList<double>{};
    // 2000 and 1500 are both clamped to 1004, so the second call changes nothing and stays silent.
    // The row below works the same way at 1, with -5 and 0.
    QTest::newRow("beyond the top bound")
        << false << QList<double>{2000, 1500} << QList<double>{1004};
    QTest::newRow("below the bottom bound") << false << QList<double>{-5, 0} << QList<double>{1};
    QTest::newRow("hidden line still moves and notifies")
        << true << QList<double>{500, 500} << QList<double>{500};
}

void PlotDragTest::positioningOperation() {
    QFETCH(bool, hidden);
    QFETCH(QList<double>, moves);
    QFETCH(QList<double>, notified);

    auto* line = new LimitLine(&plot(), LimitLine::Orientation::Vertical, 300, QPen(Qt::black, 5));
    // 300 lies inside these bounds, so the line still starts there.
    line->setBounds(1, 1004);
    line->setVisible(!hidden);
    QList<double> seen;
    connect(line, &LimitLine::positionChanged, this,
            [&seen](LimitLine* moved) { seen << moved->position(); });
    for (double to : moves) line->setPosition(to);
    QCOMPARE(seen, notified);
    // Where no notification is expected, the line must still stand at its start, 300.
    QCOMPARE(line->position(), notified.isEmpty() ? 300 : notified.last());
}

void PlotDragTest::boundsClampThePosition() {
    auto* line =
        new LimitLine(&plot(), LimitLine::Orientation::Horizontal, 300, QPen(Qt::black, 5));
    int notifications = 0;
    connect(line, &LimitLine::positionChanged, this, [&notifications] { ++notifications; });
    line->setBounds(1, 984);
    // 300 is within 1..984, so setting the bounds alone notifies nobody.
    QCOMPARE(notifications, 0);
    line->setBounds(1, 200);
    // The new top, 200, is below the line's 300. Setting the bounds moves the line down to 200 and
    // reports that as one move.
    QCOMPARE(line->position(), 200.0);
    QCOMPARE(notifications, 1);
}

void PlotDragTest::dragNotifiesThenEndsOnce_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("showSequential");
    QTest::addColumn<QList<double>>("path");  // pointer positions along the line's axis
    QTest::addColumn<QStringList>("moved");
    // The whole log entry, flags included. They are 0 in the rows where the dragged line moves
    // alone and not 0 in the rows where it pushes others.
    QTest::addColumn<QString>("dragEnd");

    QTest::newRow("left vertical line") << "xLimit1" << false << QList<double>{350, 420, 500}
                                        << QStringList{"xLimit1"} << "xLimit1 drag end, flags 0";
    // 500 is clear of the left line near 300, but 305 is too close to it, so the left line is
    // pushed on and logged as moved too.
    QTest::newRow("right vertical line pushing the left one")
        << "xLimit2" << false << QList<double>{500, 305} << QStringList{"xLimit1", "xLimit2"}
        << "xLimit2 drag end, flags 192";
    QTest::newRow("gear-up line") << "yLimitGearUp" << false << QList<double>{750, 800}
                                  << QStringList{"yLimitGearUp"}
                                  << "yLimitGearUp drag end, flags 0";
    // 590 leaves too little room below the sequential-up line at 600, so both sequential lines
    // give way. Being hidden does not keep them from moving or from notifying.
    QTest::newRow("gear-down line pushing the hidden sequential lines")
        << "yLimitGearDown" << false << QList<double>{350, 590}
        << QStringList{"yLimitGearDown", "yLimitSeqDown", "yLimitSeqUp"}
        << "yLimitGearDown drag end, flags 7";
    QTest::newRow("shown sequential-up line")
        << "yLimitSeqUp" << true << QList<double>{650} << QStringList{"yLimitSeqUp"}
        << "yLimitSeqUp drag end, flags 0";
    QTest::newRow("shown sequential-down line")
        << "yLimitSeqDown" << true << QList<double>{350} << QStringList{"yLimitSeqDown"}
        << "yLimitSeqDown drag end, flags 0";
}

void PlotDragTest::dragNotifiesThenEndsOnce() {
    QFETCH(QString, line);
    QFETCH(bool, showSequential);
    QFETCH(QList<double>, path);
    QFETCH(QStringList, moved);
    QFETCH(QString, dragEnd);

    if (showSequential) showSequentialLines();
    LimitLine* dragged = lines()[lineCalled(line)];
    const double along = 500;  // clear of every crossing line, inside the sequential span
    press(&plot(), pixelOn(plot(), dragged, along));
    // A press alone grabs the line but moves nothing, so nothing may be logged yet.
    QVERIFY(log_.isEmpty());

    QPoint pointer;
    for (double to : path) {
        // A vertical line follows the pointer's x and a horizontal one its y, so the path value
        // goes to that axis and `along` to the other.
        pointer = dragged->orientation() == LimitLine::Orientation::Vertical
                      ? pixelAt(plot(), to, along)
                      : pixelAt(plot(), along, to);
        moveMouse(&plot(), pointer, Qt::LeftButton);
    }
    // However many moves the drag has made, its end is not reported while the button is down.
    QVERIFY(dragEnds().isEmpty());
    release(&plot(), pointer);

    QCOMPARE(movedLines(), moved);
    QCOMPARE(dragEnds(), QStringList{dragEnd});
    // The drag end has to be the last entry: no line may move after it.
    QCOMPARE(log_.last(), dragEnd);
    QVERIFY(qAbs(dragged->position() - path.last()) <= unitsPerPixel());
}

void PlotDragTest::pressGrabsNearestVisibleLine_data() {
    QTest::addColumn<QPointF>("pressAt");  // plot units
    QTest::addColumn<int>("offsetPx");     // then shifted right by this many pixels
    QTest::addColumn<bool>("showSequential");
    QTest::addColumn<QString>("grabbed");  // empty: none, the press pans instead

    // The vertical lines stand at 500 and 510, about 6 pixels apart.
    QTest::newRow("nearer the left line") << QPointF(500, 150) << -2 << false << "xLimit1";
    // 5 pixels right of 500 is about 508, which leaves roughly one pixel to the line at 510. Both
    // lines are within reach here, so the nearer one has to win.
    QTest::newRow("nearer the right line") << QPointF(500, 150) << 5 << false << "xLimit2";
    // 9 pixels to the left of the line at 500 is already out of reach, and the right line is
    // farther still.
    QTest::newRow("too far from any line") << QPointF(500, 150) << -9 << false << "";
    QTest::newRow("gear-down line") << QPointF(400, 300) << 0 << false << "yLimitGearDown";
    QTest::newRow("hidden sequential-up line") << QPointF(400, 600) << 0 << false << "";
    QTest::newRow("shown sequential-up line") << QPointF(400, 600) << 0 << true << "yLimitSeqUp";
    // A sequential line covers only part of the plot's width: x 400 lies on it, x 200 at the same
    // height does not.
    QTest::newRow("beside the span of a shown sequential line")
        << QPointF(200, 600) << 0 << true << "";
}

void PlotDragTest::pressGrabsNearestVisibleLine() {
    QFETCH(QPointF, pressAt);
    QFETCH(int, offsetPx);
    QFETCH(bool, showSequential);
    QFETCH(QString, grabbed);

    lines()[Line::Left]->setPosition(500);
    lines()[Line::Right]->setPosition(510);
    if (showSequential) showSequentialLines();
    // Placing the lines above was logged as well; from here on the log holds only what the mouse
    // causes.
    log_.clear();

    const QPoint at = pixelAt(plot(), pressAt.x(), pressAt.y()) + QPoint(offsetPx, 0);
    press(&plot(), at);
    // The move is diagonal, so a grabbed line changes position whether it is vertical or
    // horizontal.
    moveMouse(&plot(), at + QPoint(15, -15), Qt::LeftButton);
    release(&plot(), at + QPoint(15, -15));

    if (grabbed.isEmpty()) {
        // Neither a move nor a drag end may be logged when the press pans the view.
        QCOMPARE(log_, QStringList{});
    } else {
        QCOMPARE(dragEnds().size(), 1);
        QVERIFY(dragEnds().first().startsWith(grabbed + " drag end"));
    }
}

// Each hover starts from the size cursor of the line at `from`, so that a cursor that is never
// put back shows.
void PlotDragTest::hoverShowsSizeCursor_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<Qt::CursorShape>("fromCursor");
    QTest::addColumn<QPointF>("hoverAt");
    QTest::addColumn<bool>("showSequential");
    QTest::addColumn<Qt::CursorShape>("cursor");

    // Both spots lie on one line and away from those that cross it, so the expected cursor is
    // unambiguous. A vertical line shows the horizontal size cursor because it is dragged
    // sideways.
    const QPointF onVertical(300, 150);
    const QPointF onHorizontal(150, 700);
    QTest::newRow("onto a vertical line")
        << onHorizontal << Qt::SizeVerCursor << onVertical << false << Qt::SizeHorCursor;
    QTest::newRow("onto a horizontal line")
        << onVertical << Qt::SizeHorCursor << onHorizontal << false << Qt::SizeVerCursor;
    QTest::newRow("leaving a line for no line")
        << onVertical << Qt::SizeHorCursor << QPointF(150, 150) << false << Qt::ArrowCursor;
    // The hidden sequential-up line stands at y 600. Hovering there must look like empty plot,
    // while the last row shows the line and expects its cursor.
    QTest::newRow("leaving a line for a hidden line")
        << onHorizontal << Qt::SizeVerCursor << QPointF(500, 600) << false << Qt::ArrowCursor;
    QTest::newRow("onto a shown sequential line")
        << onVertical << Qt::SizeHorCursor << QPointF(500, 600) << true << Qt::SizeVerCursor;
}

void PlotDragTest::hoverShowsSizeCursor() {
    QFETCH(QPointF, from);
    QFETCH(Qt::CursorShape, fromCursor);
    QFETCH(QPointF, hoverAt);
    QFETCH(bool, showSequential);
    QFETCH(Qt::CursorShape, cursor);

    if (showSequential) showSequentialLines();
    moveMouse(&plot(), pixelAt(plot(), from.x(), from.y()), Qt::NoButton);
    // Makes sure the hover really began on a line; otherwise an arrow at the end would prove
    // nothing.
    QCOMPARE(plot().cursor().shape(), fromCursor);
    moveMouse(&plot(), pixelAt(plot(), hoverAt.x(), hoverAt.y()), Qt::NoButton);
    QCOMPARE(plot().cursor().shape(), cursor);
}

// A real drag comes first, so that drag state left over from it would show up as a second drag end
// once the program moves the lines.
void PlotDragTest::programMovesEndNoDrag() {
    const QPoint onLeft = pixelOn(plot(), lines()[Line::Left], 150);
    press(&plot(), onLeft);
    moveMouse(&plot(), onLeft + QPoint(10, 0), Qt::LeftButton);
    release(&plot(), onLeft + QPoint(10, 0));
    QCOMPARE(dragEnds().size(), 1);

    // Both calls push other lines, the first the right line and the second the two sequential
    // ones, so pushed lines are covered as well as moved ones.
    lines()[Line::Left]->setPosition(695);
    lines()[Line::GearDown]->setPosition(590);
    QCOMPARE(movedLines(),
             (QStringList{"xLimit1", "xLimit2", "yLimitGearDown", "yLimitSeqDown", "yLimitSeqUp"}));
    QCOMPARE(dragEnds().size(), 1);
}

void PlotDragTest::viewStaysInsideLimits() {
    const QCPRange full(PlotArea::VIEW_MIN, PlotArea::VIEW_MAX);
    // The view already shows the full range, so zooming out must change neither axis.
    turnWheel(&plot(), pixelAt(plot(), 500, 500), -3);
    QCOMPARE(plot().xAxis->range(), full);
    QCOMPARE(plot().yAxis->range(), full);

    // Zoomed in around an empty spot, the view pans only as far as the limits.
    turnWheel(&plot(), pixelAt(plot(), 150, 150), 3);
    // Kept to show that panning against a limit shifts the range without shrinking or stretching
    // it.
    const double size = plot().xAxis->range().size();
    QVERIFY(size < full.size() * 0.75);

    QPoint grip = pixelAt(plot(), 150, 150);
    press(&plot(), grip);
    // The plot's content follows the pointer. Dragging right and down brings lower x and higher y
    // into view, and 2000 pixels is far more than the 600 pixel plot, so the lower x and upper y
    // limits stop it.
    moveMouse(&plot(), grip + QPoint(2000, 2000), Qt::LeftButton);
    release(&plot(), grip + QPoint(2000, 2000));
    QCOMPARE(plot().xAxis->range().lower, PlotArea::VIEW_MIN);
    QCOMPARE(plot().xAxis->range().size(), size);
    QCOMPARE(plot().yAxis->range().upper, PlotArea::VIEW_MAX);
    QCOMPARE(plot().yAxis->range().size(), size);

    // Worked out again because the pan has changed which pixel shows which value. The spot is
    // inside the new view and clear of the lines.
    grip = pixelAt(plot(), 150, 900);
    press(&plot(), grip);
    // Left and up is the opposite way, so now the upper x and lower y limits stop the view.
    moveMouse(&plot(), grip - QPoint(4000, 4000), Qt::LeftButton);
    release(&plot(), grip - QPoint(4000, 4000));
    QCOMPARE(plot().xAxis->range().upper, PlotArea::VIEW_MAX);
    QCOMPARE(plot().xAxis->range().size(), size);
    QCOMPARE(plot().yAxis->range().lower, PlotArea::VIEW_MIN);
    QCOMPARE(plot().yAxis->range().size(), size);
    // Both presses were meant to pan, so no line may have been grabbed or moved.
    QVERIFY(log_.isEmpty());
}

void PlotDragTest::wheelDuringDragDoesNotZoom() {
    const QPoint onGearUp = pixelOn(plot(), lines()[Line::GearUp], 150);
    press(&plot(), onGearUp);
    // Sent between press and release, while the gear-up line is held.
    turnWheel(&plot(), onGearUp, 3);
    release(&plot(), onGearUp);
    QCOMPARE(plot().xAxis->range(), QCPRange(PlotArea::VIEW_MIN, PlotArea::VIEW_MAX));
    // The wheel must not break off the drag either. It still ends once at the release, even though
    // the pointer never moved.
    QCOMPARE(dragEnds(), QStringList{"yLimitGearUp drag end, flags 0"});
}

// The drag end is the only moment a line is written: nothing goes out while the line moves.
void PlotDragTest::dragEndWritesOnlyAtRelease() {
    SimulatedHidAccess hid;
    std::vector<std::unique_ptr<HidDevice>> devices = hid.listDevices(AdapterLink::ADAPTER_IDS);
    QCOMPARE(devices.size(), 1U);
    QVERIFY(devices.front()->open());
    ReportSender sender(
        [&devices](const protocol::OutputReport& report, std::function<void(bool)> returned) {
            // Hands the result of the send to `returned` within the same call, so the test needs
            // no event loop to see a report arrive.
            returned(sendAndWait(*devices.front(), report));
        });
    RecordingStatusDisplay status;
    // Declared after the sender and the status display it is given, so it is destroyed before
    // them.
    WriteBack writeBack(lines(), calibration_->pending, sender, status);
    onEachLine(lines(), &LimitLine::dragFinished,
               [&writeBack](Line line) { writeBack.lineReleased(line); });

    const QPoint onGearDown = pixelOn(plot(), lines()[Line::GearDown], 150);
    press(&plot(), onGearDown);
    for (int step = 1; step <= 3; ++step) {
        // Screen y grows downward, so subtracting pixels raises the line, 10 pixels further at
        // each step.
        moveMouse(&plot(), onGearDown - QPoint(0, 10 * step), Qt::LeftButton);
        QVERIFY(hid.adapter().received().empty());
    }
    release(&plot(), onGearDown - QPoint(0, 30));

    // Gear-up line at 700 (2, 188), the gear-down line's integer part high byte first.
    const double gearDown = lines()[Line::GearDown]->position();
    // Above 310 shows that the drag moved the line up from about 300. Below 512 keeps the high
    // byte at 1, as the expected text has it: 350.8 would be sent as 350, which is 1 and 350 - 256
    // = 94.
    QVERIFY2(gearDown > 310 && gearDown < 512, qPrintable(QString::number(gearDown)));
    // The list has one entry, so the release must send exactly one report, with the gear-up line's
    // value beside the dragged one.
    QCOMPARE(reportTexts(hid.adapter().received()),
             QStringList{QStringLiteral("0 10 2 188 1 %1").arg(int(gearDown) - 256)});
}

// The plot is a widget, so this test needs a main with a full application object.
QTEST_MAIN(PlotDragTest)
#include "plot_drag_test.moc"
