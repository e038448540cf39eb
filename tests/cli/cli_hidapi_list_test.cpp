// shifterctl over the shipped hidapi backend, linked against a stand-in for hidapi: list shows
// the path, serial number and product string that the enumeration gives, and whether each
// adapter can be opened, with hidapi's reason when it cannot; an adapter that another program
// holds is not used, and the holder is named.

#include <QTest>

#include "adapter/hidapi_access.h"
#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "fake_adapter_node.h"
#include "lock_holder.h"

namespace {
// shifterctl over the hidapi backend, which the stand-in for hidapi serves; what it prints is
// kept.
struct ShifterctlOverHidapi {
    int run(const QString& command) {
        const int code = runShifterctl({"shifterctl", command}, environment);
        out.flush();
        err.flush();
        return code;
    }

    HidapiAccess hid;
    QString outText;
    QString errText;
    QTextStream out{&outText};
    QTextStream err{&errText};
    CliEnvironment environment{{hid}, out, err};
};
}  // namespace

class CliHidapiListTest : public QObject {
    Q_OBJECT
private slots:
    void listsWhatTheEnumerationTells_data();
    void listsWhatTheEnumerationTells();
    void anAdapterHeldByAnotherProgramIsLeftAlone_data();
    void anAdapterHeldByAnotherProgramIsLeftAlone();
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
    ShifterctlOverHidapi shifterctl;

    QCOMPARE(shifterctl.run(QStringLiteral("list")), 0);
    QStringList shown = shifterctl.outText.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(shown.takeFirst().simplified(), "PATH SERIAL PRODUCT CAN OPEN");
    for (QString& line : shown) line = line.simplified();
    QCOMPARE(shown, lines);
    QCOMPARE(fake_hidapi::openHandles(), 0);
    QVERIFY(fake_hidapi::writes().empty());
}

void CliHidapiListTest::anAdapterHeldByAnotherProgramIsLeftAlone_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("shown");  // NODE and PID stand for the node and the holder
    QTest::newRow("read") << "read" << 2
                          << "cannot open the adapter at NODE: in use by adapter_lock_holder, "
                             "pid PID";
    QTest::newRow("list") << "list" << 0 << "NODE - - no (in use by adapter_lock_holder, pid PID)";
}

void CliHidapiListTest::anAdapterHeldByAnotherProgramIsLeftAlone() {
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, shown);
    FakeAdapterNode adapterNode;
    QVERIFY(adapterNode.plugIn(QStringLiteral("hidraw5")));
    const QString& node = adapterNode.path();
    LockHolder other;
    QVERIFY(other.start(node));
    ShifterctlOverHidapi shifterctl;

    QCOMPARE(shifterctl.run(command), exitCode);
    shown.replace("NODE", node).replace("PID", QString::number(other.pid()));
    const QString printed = shifterctl.outText + shifterctl.errText;
    QVERIFY2(printed.simplified().contains(shown), qPrintable(printed));
    QVERIFY(fake_hidapi::writes().empty());
}

QTEST_GUILESS_MAIN(CliHidapiListTest)
#include "cli_hidapi_list_test.moc"
