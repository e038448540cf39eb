// The shipped hidapi backend over a stand-in for hidapi's C functions: the reader thread, the
// report-id byte in front of each input report, an unplug seen through a read error, short
// writes, closing with a running reader, a handle for the reads and one for the writes so that
// no two calls on one handle run at the same time, an open that gets the first handle and not the
// second, and the read that waits on the device node until a report comes or a close wakes it.

#include <sys/stat.h>
#include <sys/syscall.h>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <vector>

#include "adapter/adapter_link.h"
#include "adapter/hidapi_access.h"
#include "device_send.h"
#include "fake_hidapi.h"
#include "recording_status_display.h"
#include "report_collector.h"
#include "report_text.h"

using Bytes = std::vector<std::uint8_t>;

namespace {
const std::string PATH = "/dev/hidraw7";

std::unique_ptr<HidDevice> openAdapter() {
    HidapiAccess hid;
    std::vector<std::unique_ptr<HidDevice>> listed = hid.listDevices(AdapterLink::ADAPTER_IDS);
    if (listed.size() != 1 || !listed.front()->open()) return nullptr;
    return std::move(listed.front());
}

// Whether the device's reader thread is blocked in poll(), as the kernel tells of the system call
// that a thread waits in; a thread that waits on a condition variable waits in futex().
bool readerWaitsInPoll() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream nameFile(task.path() / "comm");
        std::string name;
        std::getline(nameFile, name);
        if (name != "hid read") continue;
        std::ifstream callFile(task.path() / "syscall");
        long call = -1;
        callFile >> call;
        return call == SYS_poll || call == SYS_ppoll;
    }
    return false;
}
}  // namespace

class HidapiBackendTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void handleThatCannotBeOpenedDoesNothing();
    void failedOpenKeepsHidapisReason();
    void inputReportsGetTheReportIdInFront();
    void readErrorMeansUnplugged();
    void shortWriteIsAFailure();
    void closeJoinsTheReaderBeforeReleasingTheHandle();
    void readAndWriteNeverShareAHandle();
    void secondHandleThatCannotBeOpenedFailsTheOpen();
    void identityRequestLeftUnansweredKeepsWaiting();
    void readWaitsOnTheNodeUntilWoken();
    void aNodeOpensAgainOnlyOnceItsLastHandleIsGone();
};

void HidapiBackendTest::init() {
    fake_hidapi::reset();
    fake_hidapi::plugIn(PATH);
}

void HidapiBackendTest::handleThatCannotBeOpenedDoesNothing() {
    HidapiDevice device("/no/such/hid/device", AdapterLink::ADAPTER_IDS);
    QVERIFY(!device.open());
    QVERIFY(!device.setInputReportCallback([](std::span<const std::uint8_t>) {}));
    QVERIFY(!sendAndWait(device, protocol::maintenanceModeReport()));
    QVERIFY(!device.isPluggedIn());
    device.close();
    device.close();
    QCOMPARE(fake_hidapi::openHandles(), 0);
}

void HidapiBackendTest::failedOpenKeepsHidapisReason() {
    fake_hidapi::failOpens(L"Permission denied");
    HidapiDevice device(PATH, AdapterLink::ADAPTER_IDS);
    QVERIFY(!device.open());
    QCOMPARE(device.openError(), std::string("Permission denied"));
    QCOMPARE(device.info().path, PATH);
    fake_hidapi::failOpens({});
    QVERIFY(device.open());
    QCOMPARE(device.openError(), std::string());
}

void HidapiBackendTest::inputReportsGetTheReportIdInFront() {
    std::unique_ptr<HidDevice> device = openAdapter();
    QVERIFY(device);
    ReportCollector delivered;
    QVERIFY(device->setInputReportCallback(delivered.callback()));
    fake_hidapi::sendInput({15, 1, 44, 2, 38, 4, 128, 0});
    Bytes longest(64, 9);
    fake_hidapi::sendInput(longest);
    QTRY_COMPARE(delivered.count(), 2U);
    device->close();
    QCOMPARE(delivered.reports().at(0), (Bytes{0, 15, 1, 44, 2, 38, 4, 128, 0}));
    longest.insert(longest.begin(), 0);
    QCOMPARE(delivered.reports().at(1), longest);
}

void HidapiBackendTest::readErrorMeansUnplugged() {
    std::unique_ptr<HidDevice> device = openAdapter();
    QVERIFY(device);
    ReportCollector delivered;
    QVERIFY(device->setInputReportCallback(delivered.callback()));
    QVERIFY(device->isPluggedIn());
    fake_hidapi::unplug(PATH);
    QTRY_VERIFY(!device->isPluggedIn());
    QVERIFY(!sendAndWait(*device, protocol::maintenanceModeReport()));
    device->close();
    QCOMPARE(fake_hidapi::openHandles(), 0);
}

void HidapiBackendTest::shortWriteIsAFailure() {
    std::unique_ptr<HidDevice> device = openAdapter();
    QVERIFY(device);
    QVERIFY(sendAndWait(*device, protocol::maintenanceModeReport()));
    fake_hidapi::setShortWrites(true);
    QVERIFY(!sendAndWait(*device, protocol::maintenanceModeReport()));
    // Both went out as 6 bytes, report-id byte first.
    QCOMPARE(fake_hidapi::writes(), (std::vector<Bytes>(2, Bytes{0, 16, 0, 0, 0, 0})));
}

void HidapiBackendTest::closeJoinsTheReaderBeforeReleasingTheHandle() {
    for (int round = 0; round < 50; ++round) {
        std::unique_ptr<HidDevice> device = openAdapter();
        QVERIFY(device);
        ReportCollector delivered;
        QVERIFY(device->setInputReportCallback(delivered.callback()));
        fake_hidapi::sendInput({15, 0, 0, 0, 0, 0, 0, 0});
        QTRY_COMPARE(delivered.count(), 1U);
        device->close();
        // A report for the next handle's reader: once it is taken, a reader of the closed handle
        // still running would have had the same chance to take it.
        std::unique_ptr<HidDevice> next = openAdapter();
        QVERIFY(next);
        ReportCollector deliveredNext;
        QVERIFY(next->setInputReportCallback(deliveredNext.callback()));
        fake_hidapi::sendInput({15, 1, 0, 0, 0, 0, 0, 0});
        QTRY_VERIFY(deliveredNext.count() + delivered.count() == 2);
        next->close();
        QCOMPARE(delivered.count(), 1U);
    }
    QCOMPARE(fake_hidapi::closesDuringCalls(), 0);
    QCOMPARE(fake_hidapi::openHandles(), 0);
}

// The GUI thread sends while the reader is in a read: hidapi 0.13 must never see both on one
// handle at once. The stand-in keeps the read open until the write starts, so a write on the
// reading handle would overlap it every time.
void HidapiBackendTest::readAndWriteNeverShareAHandle() {
    std::unique_ptr<HidDevice> device = openAdapter();
    QVERIFY(device);
    ReportCollector delivered;
    QVERIFY(device->setInputReportCallback(delivered.callback()));
    fake_hidapi::holdNextRead();
    QTRY_VERIFY(fake_hidapi::readIsHeld());

    QVERIFY(sendAndWait(*device, protocol::maintenanceModeReport()));
    QCOMPARE(fake_hidapi::overlappingCalls(), 0);
    // The reader goes on reading after the send.
    fake_hidapi::sendInput({15, 0, 0, 0, 0, 0, 0, 0});
    QTRY_COMPARE(delivered.count(), 1U);
    device->close();
    QCOMPARE(fake_hidapi::overlappingCalls(), 0);
}

// A platform that opens the node once only: the device does not open, says why, and leaves
// neither the first handle nor its claim on the node behind.
void HidapiBackendTest::secondHandleThatCannotBeOpenedFailsTheOpen() {
    fake_hidapi::failOpensOfAnOpenNode(L"Device or resource busy");
    HidapiDevice device(PATH, AdapterLink::ADAPTER_IDS);
    QVERIFY(!device.open());
    QCOMPARE(device.openError(), std::string("Device or resource busy"));
    QCOMPARE(fake_hidapi::openHandles(), 0);
    fake_hidapi::failOpensOfAnOpenNode({});
    QVERIFY(device.open());
    device.close();
    QCOMPARE(fake_hidapi::openHandles(), 0);
}

// The link over the real backend: the identity request goes out, no reply ever comes, and the
// link stays connected without starting the identity reply's read-back.
void HidapiBackendTest::identityRequestLeftUnansweredKeepsWaiting() {
    HidapiAccess hid;
    RecordingStatusDisplay status;
    AdapterLink link(hid, status);
    link.commonCheckConnection();
    QVERIFY(link.isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(!link.isBusy(), 5000);
    QVERIFY(!link.identityReplied());
    QVERIFY(link.isConnected());
    QStringList sent;
    for (const Bytes& report : fake_hidapi::writes()) sent << reportText(report);
    QCOMPARE(sent, QStringList{IDENTITY} + READ_BACK);
    link.close();
    QCOMPARE(fake_hidapi::openHandles(), 0);
}

// The node is a FIFO here, which the stand-in opens as hidapi opens a hidraw node. The backend
// finds the reading handle's descriptor among the process's own and waits on it with no
// time-out: a report ends the wait, a send goes out on the writing handle meanwhile, and a close
// must wake it, or it would wait for good.
void HidapiBackendTest::readWaitsOnTheNodeUntilWoken() {
    const QTemporaryDir folder;
    const std::string node = folder.filePath(QStringLiteral("hidraw0")).toStdString();
    QCOMPARE(mkfifo(node.c_str(), 0600), 0);
    fake_hidapi::plugIn(node);
    HidapiDevice device(node, AdapterLink::ADAPTER_IDS);
    QVERIFY(device.open());
    ReportCollector delivered;
    QVERIFY(device.setInputReportCallback(delivered.callback()));
    QTRY_VERIFY(readerWaitsInPoll());

    QVERIFY(sendAndWait(device, protocol::maintenanceModeReport()));
    QTRY_VERIFY(readerWaitsInPoll());
    fake_hidapi::sendInput({15, 0, 0, 0, 0, 0, 0, 0});
    QTRY_COMPARE(delivered.count(), 1U);
    QTRY_VERIFY(readerWaitsInPoll());
    device.close();
    // The reader and the writer ended with the close and released both handles.
    QCOMPARE(fake_hidapi::openHandles(), 0);
    QCOMPARE(delivered.reports().front(), (Bytes{0, 15, 0, 0, 0, 0, 0, 0, 0}));
}

// A send held in the kernel keeps the first device's handles open past its close, the reading
// one too, though its reader has ended: closing either would let go of the lock. A second device
// on the node must wait for them, or their late close would let go of the second one's lock.
void HidapiBackendTest::aNodeOpensAgainOnlyOnceItsLastHandleIsGone() {
    fake_hidapi::holdWrites();
    const auto released = qScopeGuard([] { fake_hidapi::releaseWrites(); });
    std::unique_ptr<HidDevice> first = openAdapter();
    QVERIFY(first);
    QVERIFY(first->send(protocol::maintenanceModeReport(), [](bool) {}));
    QTRY_COMPARE(fake_hidapi::writesRunning(), 1);
    first->close();
    QCOMPARE(fake_hidapi::openHandles(), 2);

    HidapiDevice second(PATH, AdapterLink::ADAPTER_IDS);
    QVERIFY(!second.open());
    QCOMPARE(second.openError(),
             std::string("its previous connection in this program is still closing"));
    fake_hidapi::releaseWrites();
    QVERIFY(waitUntilEveryDeviceIsReleased(std::chrono::seconds(10)));
    QCOMPARE(fake_hidapi::openHandles(), 0);
    QVERIFY(second.open());
    second.close();
    QCOMPARE(fake_hidapi::openHandles(), 0);
}

QTEST_GUILESS_MAIN(HidapiBackendTest)
#include "hidapi_backend_test.moc"
