// shifterctl list over the shipped hidapi backend, linked against a stand-in for hidapi: the
// path, serial number and product string that the enumeration gives, and whether each adapter
// can be opened, with hidapi's reason when it cannot.

#include <QTest>

#include "adapter/hidapi_access.h"
#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "fake_hidapi.h"

class CliHidapiListTest : public QObject {
    Q_OBJECT
private slots:
    void listsWhatTheEnumerationTells_data();
    void listsWhatTheEnumerationTells();
};

void CliHidapiListTest::listsWhatTheEnumerationTells_data() {
    QTest::addColumn<QString>("openFailure");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("can be opened")
        << QString()
        << QStringList{"/dev/hidraw3 A1B2 Shifter adapter yes", "/dev/hidraw4 - - yes"};
    const QString denied = "Failed to open a device with path '/dev/hidraw3': Permission denied";
    QTest::newRow("permission denied")
        << denied
        << QStringList{"/dev/hidraw3 A1B2 Shifter adapter no (" + denied + ")",
                       "/dev/hidraw4 - - no (" + denied + ")"};
}

void CliHidapiListTest::listsWhatTheEnumerationTells() {
    QFETCH(QString, openFailure);
    QFETCH(QStringList, lines);
    fake_hidapi::reset();
    fake_hidapi::plugIn("/dev/hidraw3", L"A1B2", L"Shifter adapter");
    fake_hidapi::plugIn("/dev/hidraw4");
    fake_hidapi::failOpens(openFailure.toStdWString());
    HidapiAccess hid;
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    CliEnvironment environment{hid, out, err};

    QCOMPARE(runShifterctl({"shifterctl", "list"}, environment), 0);
    out.flush();
    QStringList shown = outText.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(shown.takeFirst().simplified(), "PATH SERIAL PRODUCT CAN OPEN");
    for (QString& line : shown) line = line.simplified();
    QCOMPARE(shown, lines);
    QCOMPARE(fake_hidapi::openHandles(), 0);
    QVERIFY(fake_hidapi::writes().empty());
}

QTEST_GUILESS_MAIN(CliHidapiListTest)
#include "cli_hidapi_list_test.moc"
