// The hidapi backend without hardware: a handle whose device cannot be opened stays inert.

#include "adapter/hidapi_access.h"

#include <QTest>

class HidapiAccessTest : public QObject {
    Q_OBJECT
private slots:
    void handleThatCannotBeOpenedDoesNothing();
};

void HidapiAccessTest::handleThatCannotBeOpenedDoesNothing() {
    HidapiDevice device("/no/such/hid/device", protocol::VID, protocol::PID);
    QVERIFY(!device.open());
    QVERIFY(!device.setInputReportCallback([](std::span<const std::uint8_t>) {}));
    QVERIFY(!device.send(protocol::maintenanceModeReport()));
    QVERIFY(!device.isPluggedIn());
    device.close();
    device.close();
}

QTEST_GUILESS_MAIN(HidapiAccessTest)
#include "hidapi_access_test.moc"
