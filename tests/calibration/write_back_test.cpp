// The write-back at the end of a drag, through the report sender to the simulated adapter: the
// reports and their spacing, the pending flags afterwards, the diagnostic lines and the status
// text, with the adapter plugged in and unplugged. Each case starts from the start state.

#include "calibration/write_back.h"

#include <QtTest>
#include <algorithm>

#include "adapter/adapter_link.h"
#include "adapter/diagnostics.h"
#include "adapter/report_sender.h"
#include "calibration_plot.h"
#include "device_send.h"
#include "recording_status_display.h"
#include "report_text.h"
#include "simulator/simulated_adapter.h"

namespace {

enum class StepKind { Move, DragEnd, ShowSequentialLines };

struct Step {
    StepKind kind;
    Line line = Line::GearUp;
    double to = 0;
};

// A move by program (or a drag step); the drag end as PlotArea sends it; the sequential-lines
// button.
Step move(Line line, double to) {
    return {StepKind::Move, line, to};
}
Step dragEnd(Line line) {
    return {StepKind::DragEnd, line};
}
const Step SHOW_SEQUENTIAL{StepKind::ShowSequentialLines};

enum class Timing { AtOnce, AfterGap };

struct Expected {
    QString bytes;
    Timing timing;
};

// Sent before the drag-end handler returns, with no gap.
Expected atOnce(const char* bytes) {
    return {QString::fromLatin1(bytes), Timing::AtOnce};
}
// Sent at least one report gap after the report before it.
Expected afterGap(const char* bytes) {
    return {QString::fromLatin1(bytes), Timing::AfterGap};
}

QString out(const char* line) {
    return QStringLiteral("out \"%1\"").arg(QLatin1String(line));
}
const QString STATUS_FAILED = QStringLiteral("message limits not sent");
const QString RED = QStringLiteral("red");
const QString BLANK = out(" ");

bool holdsAnyLine(const WriteBack& writeBack) {
    return std::ranges::any_of(LINE_DEFINITIONS, [&writeBack](const LineDefinition& definition) {
        return writeBack.holds(definition.line);
    });
}

// Marks the lines whose pending flags are set in `flags`.
void markPending(PendingLines& pending, int flags) {
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        if ((flags & definition.pendingFlag) != 0) pending.mark(definition.line);
}

constexpr qint64 REPORT_GAP_NS = ReportSender::REPORT_GAP_MS * 1'000'000LL;

}  // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Expected)

// The plot, the simulated adapter and the write-back, wired as the window wires them. Every
// report the sender tries is recorded with its time, whether the adapter takes it or not.
struct WriteBackRig {
    struct Attempt {
        QString bytes;
        qint64 atNs;
        bool duringDragEnd;
    };

    CalibrationPlot calibration;
    SimulatedHidAccess hid;
    std::unique_ptr<HidDevice> device;
    RecordingStatusDisplay status;
    QElapsedTimer clock;
    bool inDragEnd = false;
    QList<Attempt> attempts;
    QStringList events;  // diagnostic lines and status calls, in the order they came
    // The send is waited for here, so that a report's place in the drag end shows.
    ReportSender sender{
        [this](const protocol::OutputReport& report, std::function<void(bool)> returned) {
            attempts.append({reportText(report), clock.nsecsElapsed(), inDragEnd});
            returned(sendAndWait(*device, report));
        }};
    WriteBack writeBack{calibration.lines, calibration.pending, sender, status};

    WriteBackRig() {
        device = std::move(hid.listDevices(AdapterLink::ADAPTER_IDS).front());
        device->open();
        onEachLine(calibration.lines, &LimitLine::dragFinished,
                   [this](Line line) { writeBack.lineReleased(line); });
        setDiagnosticSink([this](std::string_view line) {
            takeStatusCalls();
            events << out(QByteArray(line.data(), qsizetype(line.size())).constData());
        });
        clock.start();
    }
    ~WriteBackRig() { setDiagnosticSink({}); }

    void takeStatusCalls() { events << status.take(); }

    void endDragOf(LimitLine* line) {
        inDragEnd = true;
        emit line->dragFinished(line);
        inDragEnd = false;
    }
};

class WriteBackTest : public QObject {
    Q_OBJECT
private slots:
    void writeBack_data();
    void writeBack();
    void partnerCutOffIsKeptUntilTheAdapterIsBack();
};

void WriteBackTest::writeBack_data() {
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("flagsBefore");  // added to what the steps' pushes set
    QTest::addColumn<bool>("adapter");     // plugged in, or unplugged so that every send fails
    QTest::addColumn<QList<Expected>>("reports");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("flagsAfter");

    using S = QList<Step>;
    using R = QList<Expected>;
    using E = QStringList;

    // Vertical lines: the partner report one report gap later, then the blank line.
    QTest::newRow("left alone") << S{move(Line::Left, 500), dragEnd(Line::Left)} << 0 << true
                                << R{atOnce("0 12 0 0 1 244")} << E{BLANK} << 0;
    QTest::newRow("left pushing right")
        << S{move(Line::Left, 695), dragEnd(Line::Left)} << 0 << true
        << R{atOnce("0 12 0 0 2 183"), afterGap("0 13 0 0 2 193")} << E{BLANK} << 0;
    QTest::newRow("right pushing left")
        << S{move(Line::Right, 305), dragEnd(Line::Right)} << 0 << true
        << R{atOnce("0 13 0 0 1 49"), afterGap("0 12 0 0 1 39")} << E{BLANK} << 0;
    QTest::newRow("right ending where it started")
        << S{dragEnd(Line::Right)} << 0 << true << R{atOnce("0 13 0 0 2 188")} << E{BLANK} << 0;
    QTest::newRow("partner built after the gap, with the position of then")
        << S{move(Line::Left, 695), dragEnd(Line::Left), move(Line::Right, 800)} << 0 << true
        << R{atOnce("0 12 0 0 2 183"), afterGap("0 13 0 0 3 32")} << E{BLANK} << 0;
    QTest::newRow("read-back correction, then right")
        << S{move(Line::Left, 400), move(Line::Right, 405), dragEnd(Line::Right)} << 0 << true
        << R{atOnce("0 13 0 0 1 149"), afterGap("0 12 0 0 1 139")} << E{BLANK} << 0;
    QTest::newRow("read-back correction, then left")
        << S{move(Line::Left, 400), move(Line::Right, 405), dragEnd(Line::Left)} << 0 << true
        << R{atOnce("0 12 0 0 1 139"), afterGap("0 13 0 0 1 149")} << E{BLANK} << 0;
    QTest::newRow("horizontal flags untouched")
        << S{dragEnd(Line::Right)} << (15 | 128) << true
        << R{atOnce("0 13 0 0 2 188"), afterGap("0 12 0 0 1 44")} << E{BLANK} << 15;
    QTest::newRow("unplugged: left pushing right")
        << S{move(Line::Left, 695), dragEnd(Line::Left)} << 0 << false
        << R{atOnce("0 12 0 0 2 183"), afterGap("0 13 0 0 2 193")}
        << E{out("cannot send data x1"),
             STATUS_FAILED,
             RED,
             out("cannot send data x2"),
             STATUS_FAILED,
             RED,
             BLANK}
        << 0;
    QTest::newRow("unplugged: left alone, its own flag set")
        << S{dragEnd(Line::Left)} << 128 << false << R{atOnce("0 12 0 0 1 44")}
        << E{out("cannot send data x1"), STATUS_FAILED, RED, BLANK} << 0;
    QTest::newRow("unplugged: right with left pending")
        << S{dragEnd(Line::Right)} << 128 << false
        << R{atOnce("0 13 0 0 2 188"), afterGap("0 12 0 0 1 44")}
        << E{out("cannot send data x2"),
             STATUS_FAILED,
             RED,
             out("cannot send data x1"),
             STATUS_FAILED,
             RED,
             BLANK}
        << 0;

    // Horizontal lines: both reports back to back; only the partner report's flags clear.
    QTest::newRow("gear-down pushing the hidden sequential lines")
        << S{move(Line::GearDown, 590), dragEnd(Line::GearDown)} << 0 << true
        << R{atOnce("0 10 2 188 2 78"), atOnce("0 17 2 88 2 98")} << E{} << 1;
    QTest::newRow("then sequential-up shown and dragged sends gear lines again")
        << S{move(Line::GearDown, 590), dragEnd(Line::GearDown), SHOW_SEQUENTIAL,
             move(Line::SeqUp, 650), dragEnd(Line::SeqUp)}
        << 0 << true
        << R{atOnce("0 10 2 188 2 78"), atOnce("0 17 2 88 2 98"), atOnce("0 17 2 88 2 138"),
             atOnce("0 10 2 188 2 78")}
        << E{} << 0;
    QTest::newRow("gear-up pushing sequential-up")
        << S{move(Line::GearUp, 595), dragEnd(Line::GearUp)} << 0 << true
        << R{atOnce("0 10 2 83 1 44"), atOnce("0 17 1 144 2 73")} << E{} << 8;
    QTest::newRow("then gear-down without a push leaves flag 8")
        << S{move(Line::GearUp, 595), dragEnd(Line::GearUp), dragEnd(Line::GearDown)} << 0 << true
        << R{atOnce("0 10 2 83 1 44"), atOnce("0 17 1 144 2 73"), atOnce("0 10 2 83 1 44")} << E{}
        << 8;
    QTest::newRow("gear-down after pushes by read-back values")
        << S{move(Line::GearUp, 350), move(Line::GearDown, 100), dragEnd(Line::GearDown)} << 0
        << true << R{atOnce("0 10 1 94 0 100"), atOnce("0 17 1 74 1 84")} << E{} << 8;
    QTest::newRow("gear-up ending where it started")
        << S{dragEnd(Line::GearUp)} << 0 << true << R{atOnce("0 10 2 188 1 44")} << E{} << 0;
    QTest::newRow("sequential-down with gear-up pending")
        << S{dragEnd(Line::SeqDown)} << 8 << true
        << R{atOnce("0 17 1 144 2 88"), atOnce("0 10 2 188 1 44")} << E{} << 0;
    QTest::newRow("sequential-up keeps its own flags")
        << S{dragEnd(Line::SeqUp)} << 6 << true << R{atOnce("0 17 1 144 2 88")} << E{} << 6;
    QTest::newRow("unplugged: gear-down pushing")
        << S{move(Line::GearDown, 590), dragEnd(Line::GearDown)} << 0 << false
        << R{atOnce("0 10 2 188 2 78"), atOnce("0 17 2 88 2 98")}
        << E{STATUS_FAILED, RED, out("cannot send data seq"), STATUS_FAILED, RED} << 1;
    QTest::newRow("unplugged: gear-up with sequential lines pending")
        << S{dragEnd(Line::GearUp)} << 12 << false
        << R{atOnce("0 10 2 188 1 44"), atOnce("0 17 1 144 2 88")}
        << E{STATUS_FAILED, RED, out("cannot send seq"), STATUS_FAILED, RED} << 8;
    QTest::newRow("unplugged: gear-up alone")
        << S{dragEnd(Line::GearUp)} << 9 << false << R{atOnce("0 10 2 188 1 44")}
        << E{STATUS_FAILED, RED} << 9;
    QTest::newRow("unplugged: sequential-down with gear-up pending")
        << S{dragEnd(Line::SeqDown)} << 8 << false
        << R{atOnce("0 17 1 144 2 88"), atOnce("0 10 2 188 1 44")}
        << E{out("cannot send seq up data"), STATUS_FAILED, RED,
             out("cannot send gears"),       STATUS_FAILED, RED}
        << 0;
    QTest::newRow("unplugged: sequential-up with every horizontal flag")
        << S{dragEnd(Line::SeqUp)} << 15 << false
        << R{atOnce("0 17 1 144 2 88"), atOnce("0 10 2 188 1 44")}
        << E{out("cannot send seq up data"), STATUS_FAILED, RED,
             out("cannot send gears"),       STATUS_FAILED, RED}
        << 6;
    QTest::newRow("unplugged: sequential-up alone")
        << S{dragEnd(Line::SeqUp)} << 6 << false << R{atOnce("0 17 1 144 2 88")}
        << E{out("cannot send seq up data"), STATUS_FAILED, RED} << 6;
}

void WriteBackTest::writeBack() {
    QFETCH(QList<Step>, steps);
    QFETCH(int, flagsBefore);
    QFETCH(bool, adapter);
    QFETCH(QList<Expected>, reports);
    QFETCH(QStringList, events);
    QFETCH(int, flagsAfter);

    WriteBackRig rig;
    const LimitLines& lines = rig.calibration.lines;
    if (!adapter) rig.hid.adapter().unplug();
    markPending(rig.calibration.pending, flagsBefore);

    // A step after a drag end runs while the partner report may still be waiting its gap.
    for (const Step& step : steps) {
        switch (step.kind) {
            case StepKind::Move:
                lines[step.line]->setPosition(step.to);
                break;
            case StepKind::DragEnd:
                QTRY_VERIFY(!rig.sender.isBusy());
                rig.endDragOf(lines[step.line]);
                // A partner report still waiting its gap keeps its lines held.
                if (rig.sender.isBusy()) QVERIFY(holdsAnyLine(rig.writeBack));
                break;
            case StepKind::ShowSequentialLines:
                lines[Line::SeqUp]->setVisible(true);
                lines[Line::SeqDown]->setVisible(true);
                break;
        }
    }
    QTRY_VERIFY(!rig.sender.isBusy());
    // Every write-back has let go of its lines, however its reports went.
    QVERIFY(!holdsAnyLine(rig.writeBack));
    rig.takeStatusCalls();

    QStringList tried;
    for (const auto& attempt : rig.attempts) tried << attempt.bytes;
    QStringList expected;
    for (const Expected& report : reports) expected << report.bytes;
    QCOMPARE(tried, expected);
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const auto& attempt = rig.attempts[i];
        if (reports[i].timing == Timing::AtOnce) {
            QVERIFY2(attempt.duringDragEnd, qPrintable(attempt.bytes));
        } else {
            QVERIFY2(!attempt.duringDragEnd, qPrintable(attempt.bytes));
            QVERIFY(attempt.atNs - rig.attempts[i - 1].atNs >= REPORT_GAP_NS);
        }
    }
    QCOMPARE(reportTexts(rig.hid.adapter().received()), adapter ? tried : QStringList{});
    QCOMPARE(rig.events, events);
    QCOMPARE(int(rig.calibration.pending.flags()), flagsAfter);
}

// The left line goes out, its pushed partner does not: the adapter holds crossed lines. The
// partner stays pending and held, so that no read-back moves it, until the adapter connects anew
// and it goes out first.
void WriteBackTest::partnerCutOffIsKeptUntilTheAdapterIsBack() {
    WriteBackRig rig;
    const LimitLines& lines = rig.calibration.lines;
    SimulatedAdapter& adapter = rig.hid.adapter();
    adapter.setSendFails(
        [](const protocol::OutputReport& report) { return report[1] == protocol::CMD_X_LINE_2; });
    lines[Line::Left]->setPosition(799);
    rig.endDragOf(lines[Line::Left]);
    QTRY_VERIFY(!rig.sender.isBusy());
    rig.takeStatusCalls();
    QCOMPARE(rig.events,
             (QStringList{out("cannot send data x2"), STATUS_FAILED, RED,
                          out("data x2 kept: written again when the adapter is back"), BLANK}));
    QCOMPARE(adapter.stored().lines.left, 799);
    QCOMPARE(adapter.stored().lines.right, 370);
    QCOMPARE(rig.calibration.pending.flags(), PendingLines::flagOf(Line::Right));
    QVERIFY(rig.writeBack.holds(Line::Right));
    QVERIFY(!rig.writeBack.holds(Line::Left));

    rig.events.clear();
    adapter.setSendFails({});
    rig.writeBack.adapterConnected();
    QTRY_VERIFY(!rig.sender.isBusy());
    rig.takeStatusCalls();
    // The partner's write-back went out whole: the failure's text gives way to the connected one.
    QCOMPARE(rig.events, (QStringList{out("data x2 written again"), "entry 1", "green"}));
    QCOMPARE(adapter.stored().lines.right, 809);
    QCOMPARE(int(rig.calibration.pending.flags()), 0);
    QVERIFY(!holdsAnyLine(rig.writeBack));
}

QTEST_MAIN(WriteBackTest)
#include "write_back_test.moc"
