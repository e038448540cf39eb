// One program at a time holds the adapter, over the shipped hidapi backend linked against the
// stand-in for hidapi, with a second process holding the lock on a file that stands for the
// device node. A test of its own: forking the second process is not for ThreadSanitizer's runs.

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "adapter/adapter_link.h"
#include "adapter/diagnostics.h"
#include "adapter/hidapi_access.h"
#include "fake_adapter_node.h"
#include "lock_holder.h"
#include "recording_status_display.h"

class AdapterLockTest : public QObject {
    Q_OBJECT
private slots:
    void anAdapterHeldByAnotherProgramWaitsForIt();
    void aSendHeldPastTheCloseKeepsTheLock();
};

// The link as the window runs it: the lock taken shows as an open failure that names the holder,
// said once; the first watchdog tick after the holder lets go connects; and while connected this
// program holds the lock, until it closes.
void AdapterLockTest::anAdapterHeldByAnotherProgramWaitsForIt() {
    FakeAdapterNode adapterNode;
    QVERIFY(adapterNode.plugIn(QStringLiteral("hidraw9")));
    const QString& node = adapterNode.path();
    LockHolder other;
    QVERIFY(other.start(node));
    QStringList errors;
    setErrorSink([&errors](std::string_view line) { errors << QString::fromUtf8(line); });
    HidapiAccess hid;
    RecordingStatusDisplay status;
    AdapterLink link(hid, status);
    // The watchdog, as the window runs it.
    QTimer watchdog;
    watchdog.callOnTimeout(&link, &AdapterLink::commonCheckConnection);
    QSignalSpy ticks(&watchdog, &QTimer::timeout);
    watchdog.start(AdapterLink::WATCHDOG_MS);

    const QString held = QStringLiteral(
                             "cannot open the adapter at %1: in use by "
                             "adapter_lock_holder, pid %2")
                             .arg(node)
                             .arg(other.pid());
    QTRY_VERIFY(ticks.count() >= 3);
    QCOMPARE(errors, QStringList{held});
    QCOMPARE(QString::fromStdString(status.explanation()), held);
    QVERIFY(!link.isConnected());
    QVERIFY(status.take().contains("entry 0"));

    other.letGo();
    const qsizetype ticksBefore = ticks.count();
    QTRY_VERIFY(link.isConnected());
    QCOMPARE(ticks.count(), ticksBefore + 1);
    QCOMPARE(status.explanation(), std::string());

    LockHolder another;
    QVERIFY(!another.start(node));
    QCOMPARE(another.errors(),
             QStringLiteral("in use by %1, pid %2\n")
                 .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                 .arg(QCoreApplication::applicationPid()));
    link.close();
    QVERIFY(another.start(node));
    setErrorSink({});
}

// A send held in the kernel past the close keeps the writing handle open, and with it the reading
// one, though its reader has ended: closing either of hidapi's descriptors of the node would let
// go of the lock while this program still writes to the adapter. The node is a FIFO, which the
// stand-in opens as hidapi opens a device node, so that its descriptors are the node's.
void AdapterLockTest::aSendHeldPastTheCloseKeepsTheLock() {
    const QTemporaryDir folder;
    const QString node = folder.filePath(QStringLiteral("hidraw9"));
    QCOMPARE(mkfifo(qPrintable(node), 0600), 0);
    fake_hidapi::reset();
    fake_hidapi::plugIn(node.toStdString());
    fake_hidapi::holdWrites();
    const auto released = qScopeGuard([] { fake_hidapi::releaseWrites(); });
    HidapiDevice device(node.toStdString(), AdapterLink::ADAPTER_IDS);
    QVERIFY(device.open());
    QVERIFY(device.setInputReportCallback([](std::span<const std::uint8_t>) {}));
    QVERIFY(device.send(protocol::maintenanceModeReport(), [](bool) {}));
    QTRY_COMPARE(fake_hidapi::writesRunning(), 1);
    device.close();

    LockHolder other;
    QVERIFY(!other.start(node));
    QVERIFY(other.errors().startsWith(QStringLiteral("in use by ")));
    fake_hidapi::releaseWrites();
    QVERIFY(waitUntilEveryDeviceIsReleased(std::chrono::seconds(10)));
    QCOMPARE(fake_hidapi::openHandles(), 0);
}

QTEST_GUILESS_MAIN(AdapterLockTest)
#include "adapter_lock_test.moc"
