// shifterctl's help and man page agree on the commands, options and exit codes, and every
// command the help lists runs against the simulated adapter.

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "cli_under_test.h"
#include "diagnostic_capture.h"
#include "held_stick.h"
#include "result_text.h"
#include "session/atomic_file.h"
#include "session/calibration_file.h"

namespace {

// The entries of a section ("Commands:") of the help: each entry's first column and the rest,
// which stands after it or, further indented, on the line below.
QList<QStringList> helpSection(const QString& help, const QString& heading) {
    QList<QStringList> entries;
    const QStringList lines = help.split(u'\n');
    qsizetype at = lines.indexOf(heading);
    if (at < 0) return entries;
    for (++at; at < lines.size() && lines[at].startsWith(QStringLiteral("  ")); ++at) {
        const QStringList columns =
            lines[at].trimmed().split(QRegularExpression(QStringLiteral(" {2,}")));
        if (lines[at].startsWith(QStringLiteral("    ")) && !entries.isEmpty())
            entries.back() << columns;
        else
            entries << columns;
    }
    return entries;
}

QStringList firstColumn(const QList<QStringList>& entries) {
    QStringList column;
    for (const QStringList& entry : entries) column << entry.front();
    return column;
}

// A roff line as it reads: font changes dropped, escaped hyphens plain.
QString plain(QString line) {
    if (line.startsWith(QStringLiteral(".B "))) line = line.mid(3);
    line.remove(QRegularExpression(QStringLiteral(R"(\\f[BIRP])")));
    return line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

QStringList manPageLines() {
    QFile page(QStringLiteral(SHIFTERCTL_MAN_PAGE));
    if (!page.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(page.readAll()).split(u'\n');
}

// The synopsis as it reads: the program's name and its arguments on one line.
QString manSynopsis() {
    const QStringList lines = manPageLines();
    const qsizetype at = lines.indexOf(QStringLiteral(".SH SYNOPSIS"));
    if (at < 0 || at + 2 >= lines.size()) return {};
    return plain(lines[at + 1]) + u' ' + plain(lines[at + 2]);
}

// The tags of a man page section's .TP entries, each with the line after it.
QList<QStringList> manSection(const QString& heading) {
    const QStringList lines = manPageLines();
    QList<QStringList> entries;
    qsizetype at = lines.indexOf(QStringLiteral(".SH ") + heading);
    if (at < 0) return entries;
    for (++at; at < lines.size() && !lines[at].startsWith(QStringLiteral(".SH")); ++at)
        if (lines[at] == QStringLiteral(".TP") && at + 2 < lines.size())
            entries << QStringList{plain(lines[at + 1]), plain(lines[at + 2])};
    return entries;
}

}  // namespace

class CliHelpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void helpAndManPageAgree_data();
    void helpAndManPageAgree();
    void everyCommandTheHelpListsRuns_data();
    void everyCommandTheHelpListsRuns();

private:
    std::optional<DiagnosticCapture> diagnostics_;
    QTemporaryDir folder_;
    // What `shifterctl --help` prints: the help is judged by what the user reads.
    QString help_;
};

void CliHelpTest::initTestCase() {
    diagnostics_.emplace();
    QVERIFY(folder_.isValid());
    CliUnderTest cli;
    QCOMPARE(cli.run({"--help"}), 0);
    QCOMPARE(cli.errText, QString());
    help_ = cli.outText;
}

void CliHelpTest::helpAndManPageAgree_data() {
    QTest::addColumn<QStringList>("help");
    QTest::addColumn<QStringList>("manPage");
    QTest::newRow("synopsis") << QStringList{help_.section(u'\n', 0, 0).mid(7)}
                              << QStringList{manSynopsis()};
    QTest::newRow("commands") << firstColumn(helpSection(help_, "Commands:"))
                              << firstColumn(manSection("COMMANDS"));
    QTest::newRow("options") << firstColumn(helpSection(help_, "Options:"))
                             << firstColumn(manSection("OPTIONS"));
    QStringList helpCodes;
    for (const QStringList& entry : helpSection(help_, "Exit codes:"))
        helpCodes << entry.join(u' ');
    QStringList manCodes;
    for (const QStringList& entry : manSection("EXIT STATUS")) manCodes << entry.join(u' ');
    QTest::newRow("exit codes") << helpCodes << manCodes;
}

void CliHelpTest::helpAndManPageAgree() {
    QFETCH(QStringList, help);
    QFETCH(QStringList, manPage);
    QVERIFY(!help.isEmpty());
    QCOMPARE(manPage, help);
}

void CliHelpTest::everyCommandTheHelpListsRuns_data() {
    // How each command is run here, with the code it ends with; FILE is a calibration file,
    // NEW a file that does not exist yet, RECORDING a guided calibration's recording.
    const QMap<QString, std::pair<QStringList, int>> samples{
        {"list", {{"list"}, 0}},
        {"info", {{"info"}, 0}},
        {"read", {{"read", "--json"}, 0}},
        {"monitor", {{"monitor", "--seconds", "1"}, 0}},
        {"set", {{"set", "gear-up=710", "left=290"}, 0}},
        {"model", {{"model", "g29"}, 0}},
        {"autocal", {{"autocal"}, 0}},
        {"save", {{"save", "NEW"}, 0}},
        {"load", {{"load", "FILE"}, 0}},
        {"calibrate", {{"calibrate", "--from", "RECORDING", "--dry-run"}, 0}},
        // The doctor looks at an empty system, on whose bus there is no adapter.
        {"doctor", {{"doctor"}, 2}},
        {"completion", {{"completion", "bash"}, 0}},
    };
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    for (const QString& synopsis : firstColumn(helpSection(help_, "Commands:"))) {
        const QString command = synopsis.section(u' ', 0, 0);
        const auto sample = samples.value(command, {{}, -1});
        QTest::newRow(qPrintable(command)) << sample.first << sample.second;
    }
}

void CliHelpTest::everyCommandTheHelpListsRuns() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    if (arguments.isEmpty()) QFAIL("the help lists a command that this test does not run");
    const QString file = folder_.filePath("calibration.json");
    Calibration calibration;
    calibration.lines = {
        .gearUp = 720, .gearDown = 280, .left = 290, .right = 710, .seqUp = 620, .seqDown = 380};
    calibration.model = MODEL_G25;
    calibration.saved = QDateTime::currentDateTimeUtc();
    QCOMPARE(problemText(writeFileAtomically(file, calibrationJson(calibration), true)), QString());
    const QString recording = folder_.filePath("recording.json");
    QCOMPARE(problemText(writeFileAtomically(
                 recording, recordingJson(restingRecording(MODEL_G27, false)), true)),
             QString());
    arguments.replaceInStrings("NEW", folder_.filePath("new.json"))
        .replaceInStrings("FILE", file)
        .replaceInStrings("RECORDING", recording);
    CliUnderTest cli;
    cli.environment.system.root = folder_.path().toStdString();
    // The monitor prints what the stick's position reports say.
    cli.adapter().startPositionStream(std::chrono::milliseconds(20));

    const int code = cli.run(arguments);
    QVERIFY2(code == exitCode,
             qPrintable(QStringLiteral("exit code %1: %2").arg(code).arg(cli.errText)));
    QVERIFY2(!cli.outText.isEmpty(), qPrintable(cli.errText));
}

QTEST_GUILESS_MAIN(CliHelpTest)
#include "cli_help_test.moc"
