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
#include "session/adapter_list.h"

namespace {
// shifterctl over the hidapi backend, which the stand-in for hidapi serves; what it prints is
// kept.
struct ShifterctlOverHidapi {
    // Both streams buffer, so they are flushed before the caller reads the strings. The texts of
    // several runs would add up, as nothing clears them in between.
    int run(const QString& command) {
        const int code = runShifterctl({"shifterctl", command}, environment);
        out.flush();
        err.flush();
        return code;
    }

    // The order of the members matters: they are initialised as declared, the streams need their
    // strings, and the environment refers to the access and both streams.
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
    void theVendorDefinedInterfaceComesFirstAndIsTaken_data();
    void theVendorDefinedInterfaceComesFirstAndIsTaken();
    void listMarksTheInterfaceTaken();
    void anAdapterHeldByAnotherProgramIsLeftAlone_data();
    void anAdapterHeldByAnotherProgramIsLeftAlone();
};

void CliHidapiListTest::listsWhatTheEnumerationTells_data() {
    QTest::addColumn<QString>("openFailure");
    QTest::addColumn<QStringList>("lines");
    // The second node is plugged in without a serial number or product, and a dash stands for each
    // in its line.
    QTest::newRow("can be opened")
        << QString()
        << QStringList{"/dev/hidraw3 A1B2 Shifter adapter 0 ff00:0001 yes",
                       "/dev/hidraw4 - - 0 ff00:0001 yes"};
    const QString denied = "Failed to open a device with path '/dev/hidraw3': Permission denied";
    QTest::newRow("permission denied")
        << denied
        << QStringList{"/dev/hidraw3 A1B2 Shifter adapter 0 ff00:0001 no (" + denied + ")",
                       "/dev/hidraw4 - - 0 ff00:0001 no (" + denied + ")"};
}

void CliHidapiListTest::listsWhatTheEnumerationTells() {
    QFETCH(QString, openFailure);
    QFETCH(QStringList, lines);
    fake_hidapi::reset();
    fake_hidapi::plugIn("/dev/hidraw3", L"A1B2", L"Shifter adapter");
    fake_hidapi::plugIn("/dev/hidraw4");
    // The first row passes an empty text, with which the opens succeed.
    fake_hidapi::failOpens(openFailure.toStdWString());
    ShifterctlOverHidapi shifterctl;

    QCOMPARE(shifterctl.run(QStringLiteral("list")), 0);
    QStringList shown = shifterctl.outText.split(u'\n', Qt::SkipEmptyParts);
    // The header is taken off first, so the rest compares with the rows. simplified() folds the
    // padding between columns, whose width depends on the contents. There is no TAKEN column here,
    // unlike in listMarksTheInterfaceTaken.
    QCOMPARE(shown.takeFirst().simplified(), "PATH SERIAL PRODUCT INTERFACE USAGE CAN OPEN");
    for (QString& line : shown) line = line.simplified();
    QCOMPARE(shown, lines);
    // Finding out whether an adapter can be opened means opening it, so each handle has to be
    // closed again; and listing must send the adapter nothing.
    QCOMPARE(fake_hidapi::openHandles(), 0);
    QVERIFY(fake_hidapi::writes().empty());
}

namespace {
struct ListedInterface {
    std::string path;
    std::wstring serial;
    fake_hidapi::Interface interface;
};
// Interface number, usage page and usage, which the list prints as "1 ff00:0001".
constexpr fake_hidapi::Interface VENDOR_DEFINED{1, 0xFF00, 0x01};
}  // namespace

void CliHidapiListTest::theVendorDefinedInterfaceComesFirstAndIsTaken_data() {
    QTest::addColumn<std::vector<ListedInterface>>("enumerated");  // in the platform's order
    QTest::addColumn<QStringList>("listed");                       // in the layer's order
    QTest::addColumn<QString>("serial");                           // --serial, or none
    QTest::addColumn<QString>("taken");                            // empty: the user must choose
    using fake_hidapi::JOYSTICK;
    QTest::newRow("one interface") << std::vector<ListedInterface>{{"/dev/hidraw3", L"A", {}}}
                                   << QStringList{"/dev/hidraw3"} << ""
                                   << "/dev/hidraw3";
    QTest::newRow("joystick listed first")
        << std::vector<ListedInterface>{{"/dev/hidraw3", L"A", JOYSTICK},
                                        {"/dev/hidraw4", L"A", VENDOR_DEFINED}}
        << QStringList{"/dev/hidraw4", "/dev/hidraw3"} << ""
        << "/dev/hidraw4";
    // The serial number leaves both interfaces in the choice, so the usage page has to decide
    // between them.
    QTest::newRow("chosen by a serial both interfaces carry")
        << std::vector<ListedInterface>{{"/dev/hidraw3", L"A", JOYSTICK},
                                        {"/dev/hidraw4", L"A", VENDOR_DEFINED}}
        << QStringList{"/dev/hidraw4", "/dev/hidraw3"} << "A"
        << "/dev/hidraw4";
    // The vendor-defined interfaces move to the front and each group keeps the platform's order:
    // 3, 4, 5, 6 becomes 4, 6, 3, 5. Without a serial number 4 and 6 are equally good, so none is
    // taken; serial B leaves 6 and 5, and 6 wins.
    const std::vector<ListedInterface> twoComposite{{"/dev/hidraw3", L"A", JOYSTICK},
                                                    {"/dev/hidraw4", L"A", VENDOR_DEFINED},
                                                    {"/dev/hidraw5", L"B", JOYSTICK},
                                                    {"/dev/hidraw6", L"B", VENDOR_DEFINED}};
    const QStringList twoCompositeListed{"/dev/hidraw4", "/dev/hidraw6", "/dev/hidraw3",
                                         "/dev/hidraw5"};
    QTest::newRow("two composite adapters") << twoComposite << twoCompositeListed << ""
                                            << "";
    QTest::newRow("two composite adapters, one chosen") << twoComposite << twoCompositeListed << "B"
                                                        << "/dev/hidraw6";
    // With nothing to prefer, the order stays as enumerated and the user must choose, even though
    // both carry the same serial number.
    QTest::newRow("no vendor-defined interface")
        << std::vector<ListedInterface>{{"/dev/hidraw3", L"A", JOYSTICK},
                                        {"/dev/hidraw4", L"A", JOYSTICK}}
        << QStringList{"/dev/hidraw3", "/dev/hidraw4"} << ""
        << "";
    // The enumeration can give one entry for each top-level collection, so the same path comes
    // twice and must be merged, still counting as vendor-defined.
    QTest::newRow("a node with two collections is listed once")
        << std::vector<ListedInterface>{{"/dev/hidraw3", L"A", VENDOR_DEFINED},
                                        {"/dev/hidraw3", L"A", JOYSTICK}}
        << QStringList{"/dev/hidraw3"} << ""
        << "/dev/hidraw3";
}

void CliHidapiListTest::theVendorDefinedInterfaceComesFirstAndIsTaken() {
    QFETCH(std::vector<ListedInterface>, enumerated);
    QFETCH(QStringList, listed);
    QFETCH(QString, serial);
    QFETCH(QString, taken);
    fake_hidapi::reset();
    for (const ListedInterface& entry : enumerated)
        fake_hidapi::plugIn(entry.path, entry.serial, {}, entry.interface);
    HidapiAccess hid;

    const std::vector<ListedAdapter> adapters = listAdapters(hid, false);
    QStringList paths;
    for (const ListedAdapter& adapter : adapters)
        paths << QString::fromStdString(adapter.info.path);
    QCOMPARE(paths, listed);
    const Result<std::size_t> chosen = chooseAmong(adapters, {{}, serial});
    // The choice is an index into `adapters`, and `paths` was filled in the same order, so it fits
    // both. A refused choice becomes an empty string, as in the `taken` column.
    QCOMPARE(chosen ? paths.at(static_cast<qsizetype>(*chosen)) : QString(), taken);
    // An ambiguous choice is the user's to settle, so it must be reported as a usage failure and
    // not as a missing adapter.
    if (!chosen) QCOMPARE(chosen.problem().failure, Failure::Usage);
}

void CliHidapiListTest::listMarksTheInterfaceTaken() {
    fake_hidapi::reset();
    fake_hidapi::plugIn("/dev/hidraw3", L"A1B2", L"Shifter adapter", fake_hidapi::JOYSTICK);
    fake_hidapi::plugIn("/dev/hidraw4", L"A1B2", L"Shifter adapter", VENDOR_DEFINED);
    ShifterctlOverHidapi shifterctl;

    QCOMPARE(shifterctl.run(QStringLiteral("list")), 0);
    QStringList shown = shifterctl.outText.split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : shown) line = line.simplified();
    // The first "yes" is CAN OPEN and the second TAKEN. The joystick's line ends after the first,
    // because its TAKEN cell is blank and simplified() trims it.
    QCOMPARE(shown, (QStringList{"PATH SERIAL PRODUCT INTERFACE USAGE CAN OPEN TAKEN",
                                 "/dev/hidraw4 A1B2 Shifter adapter 1 ff00:0001 yes yes",
                                 "/dev/hidraw3 A1B2 Shifter adapter 0 0001:0004 yes"}));
}

void CliHidapiListTest::anAdapterHeldByAnotherProgramIsLeftAlone_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("shown");  // NODE and PID stand for the node and the holder
    // A held adapter makes read fail with 2, as it needs the device, while list still succeeds and
    // gives the holder as the reason in its CAN OPEN column.
    QTest::newRow("read") << "read" << 2
                          << "cannot open the adapter at NODE: in use by adapter_lock_holder, "
                             "pid PID";
    QTest::newRow("list") << "list" << 0
                          << "NODE - - 0 ff00:0001 no (in use by adapter_lock_holder, pid PID)";
}

void CliHidapiListTest::anAdapterHeldByAnotherProgramIsLeftAlone() {
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, shown);
    FakeAdapterNode adapterNode;
    QVERIFY(adapterNode.plugIn(QStringLiteral("hidraw5")));
    const QString& node = adapterNode.path();
    LockHolder other;
    // The lock must be held before shifterctl runs, or the command would find the adapter free.
    QVERIFY(other.start(node));
    ShifterctlOverHidapi shifterctl;

    QCOMPARE(shifterctl.run(command), exitCode);
    // The node's path and the holder's pid are known only now, so the expected text gets them
    // here.
    shown.replace("NODE", node).replace("PID", QString::number(other.pid()));
    // The two commands need not report on the same stream, so both are searched together.
    const QString printed = shifterctl.outText + shifterctl.errText;
    QVERIFY2(printed.simplified().contains(shown), qPrintable(printed));
    // Nothing may reach an adapter that another program is using, not even from the command that
    // fails.
    QVERIFY(fake_hidapi::writes().empty());
}

QTEST_GUILESS_MAIN(CliHidapiListTest)
#include "cli_hidapi_list_test.moc"
