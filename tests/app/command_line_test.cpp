// The program's own options: what each command line opens or prints, and with which exit code.

#include "app/command_line.h"

#include <QtTest>

namespace {
// Only the opening line of the help is kept here, so the rest of the help text can change without
// touching the rows that expect it.
const QString USAGE_START = QStringLiteral("Usage: shifter-calibration [--demo] [--guided]\n");
// SHIFTER_VERSION has to be a macro for a string literal, because the compiler joins it with its
// neighbours.
const QString VERSION = QStringLiteral("shifter-calibration " SHIFTER_VERSION "\n");
}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void helpNamesEveryOption();
    void ignoredArgumentsAreNamed();
};

// There is no column for the guided flag: parse() works out its expected value from the arguments
// themselves.
void CommandLineTest::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<int>("exitCode");  // -1: no answer, the window opens
    QTest::addColumn<QString>("text");  // the answer starts with it

    QTest::newRow("none") << QStringList{} << false << -1 << QString();
    QTest::newRow("--demo") << QStringList{"--demo"} << true << -1 << QString();
    QTest::newRow("--demo twice") << QStringList{"--demo", "--demo"} << true << -1 << QString();
    QTest::newRow("--demo --guided")
        << QStringList{"--demo", "--guided"} << true << -1 << QString();
    QTest::newRow("--help") << QStringList{"--help"} << false << 0 << USAGE_START;
    QTest::newRow("-h") << QStringList{"-h"} << false << 0 << USAGE_START;
    // The flag and the answer are independent: demo is still reported as true although the help is
    // the answer.
    QTest::newRow("--demo --help") << QStringList{"--demo", "--help"} << true << 0 << USAGE_START;
    QTest::newRow("--version") << QStringList{"--version"} << false << 0 << VERSION;
    QTest::newRow("-v") << QStringList{"-v"} << false << 0 << VERSION;
    // Help wins although --version comes first, so the order of the arguments does not decide
    // which answer is given.
    QTest::newRow("help before version")
        << QStringList{"--version", "--help"} << false << 0 << USAGE_START;
    // Anything else has no effect: the window opens as without it.
    QTest::newRow("unknown option")
        << QStringList{"--demo", "--simulate"} << true << -1 << QString();
    QTest::newRow("options are case-sensitive")
        << QStringList{"--DEMO"} << false << -1 << QString();
    QTest::newRow("Qt's own options")
        << QStringList{"-platform", "xcb"} << false << -1 << QString();
    QTest::newRow("an argument that is no option")
        << QStringList{"demo"} << false << -1 << QString();
    QTest::newRow("--help with an unknown option")
        << QStringList{"--help", "--bogus"} << false << 0 << USAGE_START;
}

void CommandLineTest::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, demo);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.demo, demo);
    // The match is exact and case-sensitive, so among the present rows only "--demo --guided"
    // expects true.
    QCOMPARE(parsed.guided, arguments.contains(QStringLiteral("--guided")));
    // An exit code of -1 stands for an empty answer, while 0 demands one.
    QCOMPARE(parsed.answer.has_value(), exitCode >= 0);
    // Rows that open the window end here, since there is no answer to dereference below.
    if (!parsed.answer) return;
    QCOMPARE(parsed.answer->exitCode, exitCode);
    QVERIFY2(parsed.answer->text.startsWith(text), qPrintable(parsed.answer->text));
    // The version must match to its last character. A help row has exit code 0 and another text,
    // so for it the prefix check above is the whole test.
    if (exitCode != 0 || text == VERSION) QCOMPARE(parsed.answer->text, text);
}

void CommandLineTest::helpNamesEveryOption() {
    const QString help = parseCommandLine({QStringLiteral("--help")}).answer->text;
    // The short and long forms are searched as one string, so the help must list them in this
    // order, separated by a comma and a space.
    for (const char* option : {"--demo", "--guided", "-h, --help", "-v, --version"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
}

void CommandLineTest::ignoredArgumentsAreNamed() {
    // A known option stands between two unknown arguments: it must still take effect, and the
    // ignored ones must keep their order.
    const CommandLine parsed = parseCommandLine(
        {QStringLiteral("-platform"), QStringLiteral("--demo"), QStringLiteral("xcb")});
    QVERIFY(parsed.demo);
    QCOMPARE(parsed.ignored, (QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")}));
    QCOMPARE(ignoredArgumentsNote(parsed.ignored),
             QStringLiteral("shifter-calibration: ignoring '-platform', which is no option of this "
                            "program\nshifter-calibration: ignoring 'xcb', which is no option of "
                            "this program\n"));
}

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
