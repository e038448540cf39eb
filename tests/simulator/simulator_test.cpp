// The demo's shifter: the gear zones the simulated adapter works out from its stored lines, the
// scripted walk through the gears, and the position stream that follows the script. And how a
// handle's I/O thread, waiting in a read that no report ends, still sends and closes.

#include <QtTest>
#include <set>

#include "device_send.h"
#include "report_collector.h"
#include "simulator/demo_adapter.h"
#include "simulator/scripted_stick.h"
#include "simulator/simulated_adapter.h"

using namespace protocol;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The gear byte of the script at every report of the lead-in and the first `loops` walks,
// against the lines the demo's adapter has stored, consecutive repeats folded into one.
QList<int> gearsAlongTheScript(const ScriptedStick& stick, int loops) {
    QList<int> gears;
    const std::chrono::milliseconds end = ScriptedStick::LEAD_IN + ScriptedStick::LOOP_TIME * loops;
    for (std::chrono::milliseconds time{0}; time < end; time += 10ms) {
        const StickSample sample = stick.at(time);
        const int gear = gearAt(sample.x, sample.y, demoStoredValues().lines);
        if (gears.isEmpty() || gears.last() != gear) gears.append(gear);
    }
    return gears;
}

}  // namespace

class SimulatorTest : public QObject {
    Q_OBJECT
private slots:
    void gearAtTheStoredLines_data();
    void gearAtTheStoredLines();
    void scriptWalksNeutralAndTheGearsInOrder();
    void scriptNoiseIsSmallAndFollowsTheSeed();
    void scriptPressesButtonsAndPushesTheHat();
    void streamFollowsThePathWithTheGearOfTheStoredLines();
    void sendWakesReadThatWaitsWithoutLimit();
    void closeEndsReadThatWaitsWithoutLimit();

private:
    // A device of `hid`'s adapter, open and reading, whose I/O thread waits in a read that no
    // report ends: only waking it lets the thread do anything else.
    static std::unique_ptr<HidDevice> deviceWaitingInRead(SimulatedHidAccess& hid,
                                                          ReportCollector& reader);
};

std::unique_ptr<HidDevice> SimulatorTest::deviceWaitingInRead(SimulatedHidAccess& hid,
                                                              ReportCollector& reader) {
    std::vector<std::unique_ptr<HidDevice>> devices = hid.listDevices({VID, PID});
    if (devices.size() != 1 || !devices[0]->open() ||
        !devices[0]->setInputReportCallback(reader.callback()) ||
        !hid.adapter().waitForReadWithoutLimit(5s))
        return nullptr;
    return std::move(devices[0]);
}

void SimulatorTest::gearAtTheStoredLines_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("left");  // the other lines stay at their start values
    QTest::addColumn<int>("gear");

    // Start lines: left 300, right 370, gear-up 700, gear-down 300.
    QTest::newRow("1: left, upper") << 150 << 860 << 300 << 1;
    QTest::newRow("2: left, lower") << 150 << 150 << 300 << 2;
    QTest::newRow("3: middle, upper") << 335 << 860 << 300 << 4;
    QTest::newRow("4: middle, lower") << 335 << 150 << 300 << 8;
    QTest::newRow("5: right, upper") << 520 << 860 << 300 << 16;
    QTest::newRow("6/R: right, lower") << 520 << 150 << 300 << 32;
    QTest::newRow("neutral, middle") << 335 << 500 << 300 << 0;
    QTest::newRow("neutral, left") << 150 << 500 << 300 << 0;
    QTest::newRow("neutral, right") << 520 << 500 << 300 << 0;
    QTest::newRow("on the left line: middle") << 300 << 860 << 300 << 4;
    QTest::newRow("left of the left line") << 299 << 860 << 300 << 1;
    QTest::newRow("on the right line: middle") << 370 << 860 << 300 << 4;
    QTest::newRow("right of the right line") << 371 << 860 << 300 << 16;
    QTest::newRow("on the gear-up line: neutral") << 150 << 700 << 300 << 0;
    QTest::newRow("above the gear-up line") << 150 << 701 << 300 << 1;
    QTest::newRow("on the gear-down line: neutral") << 150 << 300 << 300 << 0;
    QTest::newRow("below the gear-down line") << 150 << 299 << 300 << 2;
    QTest::newRow("left line moved past the stick") << 150 << 860 << 100 << 4;
}

void SimulatorTest::gearAtTheStoredLines() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, left);
    QFETCH(int, gear);
    LinePositions lines = StoredValues{}.lines;
    lines.left = static_cast<std::uint16_t>(left);
    QCOMPARE(int(gearAt(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), lines)),
             gear);
}

void SimulatorTest::scriptWalksNeutralAndTheGearsInOrder() {
    const QList<int> oneWalk{0, 1, 0, 2, 0, 4, 0, 8, 0, 16, 0, 32};
    QCOMPARE(gearsAlongTheScript(ScriptedStick(1), 1), oneWalk + QList<int>{0});
    QCOMPARE(gearsAlongTheScript(ScriptedStick(2), 2), oneWalk + oneWalk + QList<int>{0});
}

void SimulatorTest::scriptNoiseIsSmallAndFollowsTheSeed() {
    const ScriptedStick stick(5);
    // Neutral is held through the lead-in, gear 1 from 600 ms to 1200 ms of the walk.
    const auto restsWithNoise = [&](int gear, std::chrono::milliseconds from,
                                    std::chrono::milliseconds until) {
        const ScriptedStick::Point rest = ScriptedStick::restingPoint(gear);
        std::set<std::pair<int, int>> positions;
        for (std::chrono::milliseconds time = from; time < until; time += 10ms) {
            const StickSample sample = stick.at(time);
            if (qAbs(sample.x - rest.x) > ScriptedStick::NOISE ||
                qAbs(sample.y - rest.y) > ScriptedStick::NOISE)
                return false;
            positions.insert({sample.x, sample.y});
        }
        return positions.size() > 10;
    };
    QVERIFY(restsWithNoise(0, 0ms, ScriptedStick::LEAD_IN));
    QVERIFY(restsWithNoise(1, ScriptedStick::LEAD_IN + 600ms, ScriptedStick::LEAD_IN + 1200ms));

    bool otherSeedDiffers = false;
    for (std::chrono::milliseconds time = 0ms; time < ScriptedStick::LOOP_TIME; time += 10ms) {
        QCOMPARE(ScriptedStick(5).at(time), stick.at(time));
        otherSeedDiffers = otherSeedDiffers || ScriptedStick(6).at(time) != stick.at(time);
    }
    QVERIFY(otherSeedDiffers);
}

// Each hat direction lights its arrow (byte B 0 up, 16 right, 32 down, 48 left) once a walk.
void SimulatorTest::scriptPressesButtonsAndPushesTheHat() {
    const ScriptedStick stick(1);
    std::set<int> buttonsA;
    std::set<int> buttonsB;
    const std::chrono::milliseconds end = ScriptedStick::LEAD_IN + ScriptedStick::LOOP_TIME;
    for (std::chrono::milliseconds time = 0ms; time < end; time += 10ms) {
        buttonsA.insert(stick.at(time).buttonsA);
        buttonsB.insert(stick.at(time).buttonsB);
    }
    QCOMPARE(buttonsA, (std::set<int>{0, 128, 32 | 16}));
    QCOMPARE(buttonsB, (std::set<int>{0, 16, 32, 48, ScriptedStick::HAT_AT_REST}));
    // At rest byte B lights nothing: it is no hat direction and carries no button bit (1, 2, 4,
    // 8 light buttons 9 to 12).
    const int atRest = stick.at(0ms).buttonsB;
    QVERIFY(!std::set<int>({0, 16, 32, 48}).contains(atRest));
    QCOMPARE(atRest & 15, 0);
}

void SimulatorTest::streamFollowsThePathWithTheGearOfTheStoredLines() {
    SimulatedHidAccess hid;
    SimulatedAdapter& adapter = hid.adapter();
    std::vector<std::unique_ptr<HidDevice>> devices = hid.listDevices({VID, PID});
    QCOMPARE(devices.size(), 1U);
    ReportCollector reader;
    QVERIFY(devices[0]->open());
    QVERIFY(devices[0]->setInputReportCallback(reader.callback()));

    adapter.setStickPath([](std::chrono::milliseconds) { return StickSample{150, 860, 128, 16}; });
    adapter.startPositionStream(1ms);
    const Bytes inGear1{0, REPLY_POSITION, 3, 92, 0, 150, 1, 128, 16};
    QTRY_COMPARE(reader.last(REPLY_POSITION), inGear1);

    // The same stick is in gear 3 once the left line has moved past it; replies carry it too.
    StoredValues stored;
    stored.lines.left = 100;
    adapter.setStored(stored);
    const Bytes inGear3{0, REPLY_POSITION, 3, 92, 0, 150, 4, 128, 16};
    QTRY_COMPARE(reader.last(REPLY_POSITION), inGear3);
    QVERIFY(sendAndWait(*devices[0], readRequest(SELECT_IDENTITY)));
    const Bytes identity{0, REPLY_IDENTITY,
                         0, SimulatedAdapter::DEVICE_CODE,
                         0, SimulatedAdapter::FIRMWARE_VERSION,
                         4, 128,
                         16};
    QTRY_COMPARE(reader.last(REPLY_IDENTITY), identity);

    adapter.stopPositionStream();
    devices[0]->close();
}

void SimulatorTest::sendWakesReadThatWaitsWithoutLimit() {
    SimulatedHidAccess hid;
    ReportCollector reader;
    const std::unique_ptr<HidDevice> device = deviceWaitingInRead(hid, reader);
    QVERIFY(device);

    QVERIFY(sendAndWait(*device, readRequest(SELECT_IDENTITY)));
    QCOMPARE(hid.adapter().received().size(), 1U);
    device->close();
}

// The reader ends with the close: its handle is gone when close() returns, rather than left
// to a thread that the close gave up waiting for.
void SimulatorTest::closeEndsReadThatWaitsWithoutLimit() {
    SimulatedHidAccess hid;
    ReportCollector reader;
    const std::unique_ptr<HidDevice> device = deviceWaitingInRead(hid, reader);
    QVERIFY(device);

    device->close();
    const HandleCounts counts = hid.adapter().handleCounts();
    QCOMPARE(counts.readersJoined, 1);
    QCOMPARE(counts.closed, 1);
}

QTEST_MAIN(SimulatorTest)
#include "simulator_test.moc"
