// The demo's shifter: the gear zones the simulated adapter works out from its stored lines, the
// scripted walk through the gears, and the position stream that follows the script. And how an
// open device's threads behave over the simulated adapter: a reader waiting in a read that no
// report ends still lets sends go out and closes, with a handle for the writes or with one handle
// only; and with a handle for the writes, reads go on while a send is held or slow, and a close
// during a held send leaves only the writer behind.

#include <QtTest>
#include <atomic>
#include <future>
#include <set>

#include "adapter/reading_device.h"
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
    void sendGoesOutWhileTheReadWaitsWithoutLimit_data();
    void sendGoesOutWhileTheReadWaitsWithoutLimit();
    void closeEndsReadThatWaitsWithoutLimit_data();
    void closeEndsReadThatWaitsWithoutLimit();
    void readsGoOnWhileASendIsOut_data();
    void readsGoOnWhileASendIsOut();
    void closeDuringAHeldSendLeavesOnlyTheWriter();

private:
    // The rows of a test that runs with either shape of an open device.
    static void addHandleShapes();
    // A device of `hid`'s adapter, open and reading, whose reader waits in a read that no report
    // ends: only waking it lets the reader do anything else.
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

void SimulatorTest::addHandleShapes() {
    QTest::addColumn<bool>("oneHandle");
    QTest::newRow("a reading and a writing handle") << false;
    QTest::newRow("one handle, on one thread") << true;
}

void SimulatorTest::sendGoesOutWhileTheReadWaitsWithoutLimit_data() {
    addHandleShapes();
}

// With one handle the send must wake the read to go out; with two it goes out beside the read.
// Either way the reader reads on after it.
void SimulatorTest::sendGoesOutWhileTheReadWaitsWithoutLimit() {
    QFETCH(bool, oneHandle);
    SimulatedHidAccess hid;
    hid.adapter().setOneHandlePerOpen(oneHandle);
    ReportCollector reader;
    const std::unique_ptr<HidDevice> device = deviceWaitingInRead(hid, reader);
    QVERIFY(device);

    QVERIFY(sendAndWait(*device, readRequest(SELECT_IDENTITY)));
    QCOMPARE(hid.adapter().received().size(), 1U);
    QTRY_VERIFY(reader.last(REPLY_IDENTITY).has_value());
    device->close();
}

void SimulatorTest::closeEndsReadThatWaitsWithoutLimit_data() {
    addHandleShapes();
}

// The reader ends with the close: its handle is gone when close() returns, rather than left
// to a thread that the close gave up waiting for.
void SimulatorTest::closeEndsReadThatWaitsWithoutLimit() {
    QFETCH(bool, oneHandle);
    SimulatedHidAccess hid;
    hid.adapter().setOneHandlePerOpen(oneHandle);
    ReportCollector reader;
    const std::unique_ptr<HidDevice> device = deviceWaitingInRead(hid, reader);
    QVERIFY(device);

    device->close();
    const HandleCounts counts = hid.adapter().handleCounts();
    QCOMPARE(counts.readersJoined, 1);
    QCOMPARE(counts.closed, 1);
}

void SimulatorTest::readsGoOnWhileASendIsOut_data() {
    QTest::addColumn<bool>("held");  // held until released, or slow
    QTest::newRow("a send held in the adapter") << true;
    QTest::newRow("a send that the adapter takes 3 s to take") << false;
}

// Position reports stream every 5 ms while the one send is out. How many reached the callback
// between the send's start and its report says whether the reads went on: a reader that made
// the send itself would have delivered none.
void SimulatorTest::readsGoOnWhileASendIsOut() {
    QFETCH(bool, held);
    constexpr std::size_t REPORTS_WHILE_OUT = 20;
    SimulatedHidAccess hid;
    SimulatedAdapter& adapter = hid.adapter();
    if (held)
        adapter.holdSends();
    else
        adapter.setSendDelay(3s);
    ReportCollector reader;
    const std::unique_ptr<HidDevice> device = deviceWaitingInRead(hid, reader);
    QVERIFY(device);
    adapter.startPositionStream(5ms);

    // Shared with the report, which a failed check leaves to the close.
    const auto reportsWhenSent = std::make_shared<std::promise<std::size_t>>();
    std::future<std::size_t> sent = reportsWhenSent->get_future();
    QVERIFY(device->send(readRequest(SELECT_IDENTITY), [&reader, reportsWhenSent](bool worked) {
        reportsWhenSent->set_value(worked ? reader.count() : 0);
    }));
    QTRY_COMPARE(adapter.sendsWaiting(), 1);
    const std::size_t reportsAtStart = reader.count();
    if (held) {
        const bool streamed = QTest::qWaitFor(
            [&] { return reader.count() >= reportsAtStart + REPORTS_WHILE_OUT; }, 10'000);
        adapter.releaseSends();
        QVERIFY(streamed);
    }
    QCOMPARE(sent.wait_for(10s), std::future_status::ready);
    QVERIFY(sent.get() >= reportsAtStart + REPORTS_WHILE_OUT);
    device->close();
}

// The close returns with the send still held. The reader has ended and been joined; its handle
// stays open with the writer's until the send returns, and the device's open ends then. Nothing is
// reported after the close: neither the send nor an input report.
void SimulatorTest::closeDuringAHeldSendLeavesOnlyTheWriter() {
    SimulatedHidAccess hid;
    SimulatedAdapter& adapter = hid.adapter();
    ReportCollector reader;
    std::atomic<int> sendReports{0};
    const std::unique_ptr<HidDevice> device = deviceWaitingInRead(hid, reader);
    QVERIFY(device);
    adapter.startPositionStream(1ms);
    adapter.holdSends();
    QVERIFY(device->send(readRequest(SELECT_IDENTITY), [&](bool) { ++sendReports; }));
    QTRY_COMPARE(adapter.sendsWaiting(), 1);

    device->close();
    const std::size_t reportsAtClose = reader.count();
    QCOMPARE(adapter.sendsWaiting(), 1);
    QCOMPARE(adapter.handleCounts().readersJoined, 1);
    QCOMPARE(adapter.handleCounts().closed, 0);
    adapter.releaseSends();
    QVERIFY(waitUntilEveryDeviceIsReleased(10s));
    QCOMPARE(adapter.handleCounts().closed, 1);
    QCOMPARE(sendReports.load(), 0);
    QCOMPARE(reader.count(), reportsAtClose);
    adapter.stopPositionStream();
}

QTEST_MAIN(SimulatorTest)
#include "simulator_test.moc"
