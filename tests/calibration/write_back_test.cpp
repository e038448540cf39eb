// The write-back at the end of a drag, through the report sender to the simulated adapter: the
// reports and their spacing, the pending flags afterwards, the diagnostic lines and the status
// text, with the adapter plugged in and unplugged. Each case starts from the start state.

#include "calibration/write_back.h"

#include <QtTest>
#include <algorithm>

#include "adapter/adapter_link.h"
#include "adapter/diagnostics.h"
#include "adapter/line_reports.h"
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

constexpr protocol::AdapterIdentity UNIT_IDENTITY{SimulatedAdapter::DEVICE_CODE,
                                                  SimulatedAdapter::FIRMWARE_VERSION};

}  // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Line)
Q_DECLARE_METATYPE(DeviceInfo)
Q_DECLARE_METATYPE(protocol::AdapterIdentity)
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
        connectAs(device->info(), UNIT_IDENTITY);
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

    // What the window tells the write-back of a connection and of the identity reply to it.
    void connectAs(const DeviceInfo& info, protocol::AdapterIdentity identity) {
        writeBack.adapterConnected(info);
        writeBack.identityReported(identity);
    }

    // The vertical pair's write-back cut between its two reports: left at 799 sent, right at
    // 809 not.
    void cutTheRightLine() {
        hid.adapter().setSendFails([](const protocol::OutputReport& report) {
            return report[1] == protocol::CMD_X_LINE_2;
        });
        calibration.lines[Line::Left]->setPosition(799);
        endDragOf(calibration.lines[Line::Left]);
        QTRY_VERIFY(!sender.isBusy());
        takeStatusCalls();
    }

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
    void partnerCutOffGoesOnlyToItsOwnAdapter_data();
    void partnerCutOffGoesOnlyToItsOwnAdapter();
    void partnerCutWithoutAnUnplugIsTriedOnceMore_data();
    void partnerCutWithoutAnUnplugIsTriedOnceMore();
    void keptPartnerIsNamedWhenTheProgramEnds();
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

// The dragged line goes out, its pushed partner does not: the adapter holds crossed lines. The
// partner stays pending and held, so that no read-back moves it, until the adapter connects anew
// and tells its identity; then it goes out only if the adapter is the one it was meant for.
void WriteBackTest::partnerCutOffGoesOnlyToItsOwnAdapter_data() {
    QTest::addColumn<Line>("dragged");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("cutReport");     // the partner's command, made to fail
    QTest::addColumn<QString>("name");      // what standard output calls the partner
    QTest::addColumn<DeviceInfo>("cutOn");  // the adapter as it was listed when it was cut
    QTest::addColumn<DeviceInfo>("backAs");
    QTest::addColumn<protocol::AdapterIdentity>("identity");  // of the adapter back
    QTest::addColumn<QString>("dropped");                     // empty: written again

    const DeviceInfo unit = SimulatedAdapter::infoAt("sim:0", "SIM0000");
    const DeviceInfo noSerial = SimulatedAdapter::infoAt("sim:0", "");
    const protocol::AdapterIdentity otherFirmware{UNIT_IDENTITY.deviceCode, 9};
    QTest::newRow("vertical, the same unit")
        << Line::Left << 799.0 << int(protocol::CMD_X_LINE_2) << "data x2" << unit << unit
        << UNIT_IDENTITY << QString();
    QTest::newRow("vertical, the same unit under another path")
        << Line::Left << 799.0 << int(protocol::CMD_X_LINE_2) << "data x2" << unit
        << SimulatedAdapter::infoAt("sim:7", "SIM0000") << otherFirmware << QString();
    QTest::newRow("vertical, another unit")
        << Line::Left << 799.0 << int(protocol::CMD_X_LINE_2) << "data x2" << unit
        << SimulatedAdapter::infoAt("sim:0", "SIM0001") << UNIT_IDENTITY
        << "data x2 dropped: right 809 was meant for the adapter with serial SIM0000, not for "
           "the adapter with serial SIM0001";
    QTest::newRow("vertical, no serial, the same path and identity")
        << Line::Left << 799.0 << int(protocol::CMD_X_LINE_2) << "data x2" << noSerial << noSerial
        << UNIT_IDENTITY << QString();
    QTest::newRow("vertical, no serial, another identity")
        << Line::Left << 799.0 << int(protocol::CMD_X_LINE_2) << "data x2" << noSerial << noSerial
        << otherFirmware
        << "data x2 dropped: right 809 was meant for the adapter at sim:0 (device code 7, "
           "firmware 3), not for the adapter at sim:0 (device code 7, firmware 9)";
    QTest::newRow("vertical, no serial, another path")
        << Line::Left << 799.0 << int(protocol::CMD_X_LINE_2) << "data x2" << noSerial
        << SimulatedAdapter::infoAt("sim:1", "") << UNIT_IDENTITY
        << "data x2 dropped: right 809 was meant for the adapter at sim:0 (device code 7, "
           "firmware 3), not for the adapter at sim:1 (device code 7, firmware 3)";
    QTest::newRow("horizontal, the same unit")
        << Line::GearUp << 595.0 << int(protocol::CMD_SEQ_LINES) << "data seq" << unit << unit
        << UNIT_IDENTITY << QString();
    QTest::newRow("horizontal, another unit")
        << Line::GearUp << 595.0 << int(protocol::CMD_SEQ_LINES) << "data seq" << unit
        << SimulatedAdapter::infoAt("sim:0", "SIM0001") << UNIT_IDENTITY
        << "data seq dropped: seq-down 400, seq-up 585 was meant for the adapter with serial "
           "SIM0000, not for the adapter with serial SIM0001";
}

void WriteBackTest::partnerCutOffGoesOnlyToItsOwnAdapter() {
    QFETCH(Line, dragged);
    QFETCH(double, to);
    QFETCH(int, cutReport);
    QFETCH(QString, name);
    QFETCH(DeviceInfo, cutOn);
    QFETCH(DeviceInfo, backAs);
    QFETCH(protocol::AdapterIdentity, identity);
    QFETCH(QString, dropped);

    WriteBackRig rig;
    const LimitLines& lines = rig.calibration.lines;
    SimulatedAdapter& adapter = rig.hid.adapter();
    rig.connectAs(cutOn, UNIT_IDENTITY);
    const StoredValues before = adapter.stored();
    adapter.setSendFails(
        [cutReport](const protocol::OutputReport& report) { return report[1] == cutReport; });
    lines[dragged]->setPosition(to);
    rig.endDragOf(lines[dragged]);
    QTRY_VERIFY(!rig.sender.isBusy());
    rig.takeStatusCalls();
    const bool vertical = dragged == Line::Left;
    const Line partner = vertical ? Line::Right : Line::SeqUp;
    const QString failure = vertical ? "cannot send data x2" : "cannot send seq";
    QStringList cut{out(qPrintable(failure)), STATUS_FAILED, RED,
                    out(qPrintable(name + " kept: written again when the adapter is back"))};
    if (vertical) cut << BLANK;
    QCOMPARE(rig.events, cut);
    const std::span<const Line> partnerLines = reportOf(partner).carried();
    QVERIFY(rig.calibration.pending.any(partnerLines));
    QVERIFY(rig.writeBack.holds(partner));
    QVERIFY(!rig.writeBack.holds(dragged));

    // Nothing goes out on the connection until the adapter has told who it is.
    rig.events.clear();
    adapter.setSendFails({});
    const qsizetype attemptsBefore = rig.attempts.size();
    rig.writeBack.adapterConnected(backAs);
    QCOMPARE(rig.attempts.size(), attemptsBefore);
    QVERIFY(rig.writeBack.holds(partner));
    rig.writeBack.identityReported(identity);
    QTRY_VERIFY(!rig.sender.isBusy());
    rig.takeStatusCalls();
    QVERIFY(!holdsAnyLine(rig.writeBack));
    QVERIFY(!rig.calibration.pending.any(partnerLines));
    if (dropped.isEmpty()) {
        // The partner's write-back went out whole: the failure's text gives way to the connected
        // one.
        QCOMPARE(rig.events,
                 (QStringList{out(qPrintable(name + " written again")), "entry 1", "green"}));
        for (const Line written : {dragged, partner})
            QCOMPARE(adapter.stored().lines[written], positionsOf(lines)[written]);
    } else {
        QCOMPARE(rig.events, QStringList{out(qPrintable(dropped))});
        QCOMPARE(rig.attempts.size(), attemptsBefore);
        QCOMPARE(adapter.stored().lines[partner], before.lines[partner]);
    }
}

// A partner that fails while the adapter stays connected is tried once more when the adapter
// answers; if that fails too, it is given up the next time the adapter answers.
void WriteBackTest::partnerCutWithoutAnUnplugIsTriedOnceMore_data() {
    QTest::addColumn<bool>("stillFails");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("the second try works")
        << false << QStringList{out("data x2 written again"), "entry 1", "green"};
    QTest::newRow("the second try fails too")
        << true
        << QStringList{out("cannot send data x2"), STATUS_FAILED, RED,
                       out("data x2 not written on a second try either: right 809 is no longer "
                           "kept")};
}

void WriteBackTest::partnerCutWithoutAnUnplugIsTriedOnceMore() {
    QFETCH(bool, stillFails);
    QFETCH(QStringList, events);

    WriteBackRig rig;
    SimulatedAdapter& adapter = rig.hid.adapter();
    rig.cutTheRightLine();
    rig.events.clear();
    if (!stillFails) adapter.setSendFails({});
    const qsizetype attemptsBefore = rig.attempts.size();
    rig.writeBack.adapterAnswered();
    QTRY_VERIFY(!rig.sender.isBusy());
    QCOMPARE(rig.attempts.size(), attemptsBefore + 1);
    QVERIFY(rig.attempts.back().atNs - rig.attempts[attemptsBefore - 1].atNs >= REPORT_GAP_NS);
    // One more try, not one per answer.
    rig.writeBack.adapterAnswered();
    QTRY_VERIFY(!rig.sender.isBusy());
    rig.takeStatusCalls();
    QCOMPARE(rig.attempts.size(), attemptsBefore + 1);
    QCOMPARE(rig.events, events);
    QVERIFY(!holdsAnyLine(rig.writeBack));
    QCOMPARE(int(rig.calibration.pending.flags()), 0);
    QCOMPARE(adapter.stored().lines.right, stillFails ? 370 : 809);
}

// What is still kept when the program ends is named, once; nothing goes out after.
void WriteBackTest::keptPartnerIsNamedWhenTheProgramEnds() {
    WriteBackRig rig;
    rig.cutTheRightLine();
    rig.events.clear();
    rig.writeBack.adapterConnected(rig.device->info());
    rig.writeBack.programEnds();
    rig.writeBack.programEnds();
    const qsizetype attemptsBefore = rig.attempts.size();
    rig.writeBack.identityReported(UNIT_IDENTITY);
    rig.writeBack.adapterAnswered();
    QCOMPARE(rig.attempts.size(), attemptsBefore);
    QCOMPARE(rig.events, QStringList{out("not written before closing: right 809")});
}

QTEST_MAIN(WriteBackTest)
#include "write_back_test.moc"
