// What shifterctl prints for scripts and for people at a terminal, against the simulated adapter:
// JSON from every command that reports, with its format and version, and the messages as one
// JSON object; the progress of a write and -q; the report trace of -v; standard streams for save
// and load; monitor's --changes.

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <mutex>

#include "cli_under_test.h"
#include "diagnostic_capture.h"
#include "result_text.h"
#include "session/atomic_file.h"
#include "session/calibration_file.h"

using namespace std::chrono_literals;

namespace {

// Text that is not a JSON object yields an empty object, so a bad document shows up as a failed
// comparison of its first field.
QJsonObject jsonOf(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Each value differs from what the simulated adapter holds by default (gear-up 700, right 370 and
// so on), so these numbers in a result can only come from here.
const LinePositions STORED{
    .gearUp = 720, .gearDown = 280, .left = 290, .right = 710, .seqUp = 620, .seqDown = 380};

}  // namespace

// QTest runs each private slot as a test and pairs a "_data" slot with the test of the same name,
// so a new test has to be declared here under "private slots".
class CliOutputTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyReportIsJsonWithItsFormat_data();
    void everyReportIsJsonWithItsFormat();
    void messagesAreOneJsonObject();
    void listWithoutAnAdapterIsAnEmptyDocument();
    void aWriteShowsItsProgressUnlessQuiet_data();
    void aWriteShowsItsProgressUnlessQuiet();
    void verboseTracesEveryReportInHex();
    void saveToStandardOutputLoadsFromStandardInput();
    void monitorPrintsOnlyChanges();

private:
    // Optional so that init() can build both anew for every test and data row.
    std::optional<DiagnosticCapture> diagnostics_;
    std::optional<QTemporaryDir> folder_;
};

// A failed check here makes QTest skip the test itself, so the tests may use folder_ without
// checking it.
void CliOutputTest::init() {
    diagnostics_.emplace();
    folder_.emplace();
    QVERIFY(folder_->isValid());
}

// Runs after failed tests too. The order is the reverse of init(), so the capture is still in
// place while the folder is removed.
void CliOutputTest::cleanup() {
    folder_.reset();
    diagnostics_.reset();
}

// QTest calls this before init() has made the folder for the rows, so paths can't be spelled out
// here; FILE and NEW stand for them until the test replaces them.
void CliOutputTest::everyReportIsJsonWithItsFormat_data() {
    QTest::addColumn<QStringList>("arguments");  // FILE: a calibration file of STORED, model G25
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("field");  // a path into the document, '/' between keys
    QTest::addColumn<QString>("value");

    QTest::newRow("list") << QStringList{"list"} << "shifter-list"
                          << "adapters/0/serial"
                          << "SIM0000";
    QTest::newRow("info") << QStringList{"info"} << "shifter-info"
                          << "lines/right"
                          << "710";
    QTest::newRow("set") << QStringList{"set", "left=300"} << "shifter-write"
                         << "wrote/left"
                         << "300";
    // Given in lower case, reported as G29.
    QTest::newRow("model") << QStringList{"model", "g29"} << "shifter-write"
                           << "wrote/model"
                           << "G29";
    QTest::newRow("autocal") << QStringList{"autocal"} << "shifter-write"
                             << "wrote/autoCalibration"
                             << "true";
    QTest::newRow("load") << QStringList{"load", "FILE"} << "shifter-write"
                          << "wrote/model"
                          << "G25";
    QTest::newRow("load --dry-run") << QStringList{"load", "FILE", "--dry-run"} << "shifter-plan"
                                    << "reports/0/writes"
                                    << "model G25";
    QTest::newRow("save") << QStringList{"save", "NEW"} << "shifter-save"
                          << "adapter"
                          << "sim:0";
}

// Each row runs one command with --json, then checks the document's format and version and one
// value found by its path.
void CliOutputTest::everyReportIsJsonWithItsFormat() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, format);
    QFETCH(QString, field);
    QFETCH(QString, value);
    const QString file = folder_->filePath("calibration.json");
    Calibration calibration;
    calibration.lines = STORED;
    calibration.model = MODEL_G25;
    calibration.saved = QDateTime::currentDateTimeUtc();
    QCOMPARE(problemText(writeFileAtomically(file, calibrationJson(calibration), true)), QString());
    arguments.replaceInStrings("NEW", folder_->filePath("new.json")).replaceInStrings("FILE", file);
    CliUnderTest cli;
    // The adapter holds G27 while the file says G25, so the G25 expected of load can't be the
    // model that was there before.
    cli.adapter().setStored({STORED, MODEL_G27, false});

    QCOMPARE(cli.run(arguments << "--json"), 0);
    const QJsonObject document = jsonOf(cli.outText);
    QCOMPARE(document["format"].toString(), format);
    QCOMPARE(document["version"].toInt(), 1);
    // Walks one key at a time: "adapters/0/serial" takes the member "adapters", then element 0
    // because that key parses as a number, then "serial". A missing step gives an undefined value,
    // which ends as an empty string and fails the comparison.
    QJsonValue at = document;
    for (const QString& key : field.split(u'/')) {
        bool isIndex = false;
        const int index = key.toInt(&isIndex);
        at = isIndex ? at.toArray().at(index) : at.toObject().value(key);
    }
    // The column holds strings, so booleans and numbers are spelled out first: 710 becomes "710".
    // A number that isn't whole would become "0".
    QCOMPARE(at.isBool()     ? QString(at.toBool() ? "true" : "false")
             : at.isDouble() ? QString::number(at.toInt())
                             : at.toString(),
             value);
    // The command is still the first argument here, since "--json" was appended at the end. Of the
    // writing commands, autocal is the one not expected to report a verified write.
    if (format == "shifter-write")
        QCOMPARE(document["verified"].toBool(), arguments.front() != "autocal");
}

// With two adapters and none chosen, read has to refuse. Standard output must stay empty, so that
// a script never takes an error for a reading, and standard error must hold exactly one line.
void CliOutputTest::messagesAreOneJsonObject() {
    CliUnderTest cli(2);

    QCOMPARE(cli.run({"read", "--json"}), 1);
    QCOMPARE(cli.outText, QString());
    const QStringList lines = cli.errText.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    const QJsonObject messages = jsonOf(lines.front());
    QCOMPARE(messages["format"].toString(), "shifter-messages");
    QCOMPARE(messages["exitCode"].toInt(), 1);
    QVERIFY2(messages["error"].toString().startsWith("several adapters are connected"),
             qPrintable(lines.front()));
    // The list of adapters is part of the same message.
    QVERIFY(messages["messages"].toArray().size() >= 3);
}

// A script that reads the list finds a document either way; the exit code says there is none.
void CliOutputTest::listWithoutAnAdapterIsAnEmptyDocument() {
    CliUnderTest cli;
    cli.adapter().unplug();

    QCOMPARE(cli.run({"list", "--json"}), 2);
    const QJsonObject list = jsonOf(cli.outText);
    QCOMPARE(list["format"].toString(), "shifter-list");
    QCOMPARE(list["adapters"].toArray(), QJsonArray());
    QVERIFY2(jsonOf(cli.errText.trimmed())["error"].toString().startsWith("no adapter"),
             qPrintable(cli.errText));
}

// The same write twice, so that -q is the only difference between the rows.
void CliOutputTest::aWriteShowsItsProgressUnlessQuiet_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shown");
    QTest::newRow("set") << QStringList{"set", "gear-up=710", "left=300"} << true;
    QTest::newRow("set -q") << QStringList{"-q", "set", "gear-up=710", "left=300"} << false;
}

void CliOutputTest::aWriteShowsItsProgressUnlessQuiet() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, shown);
    CliUnderTest cli;
    // Output goes to strings here, not to a terminal, so progress has to be switched on by hand.
    cli.environment.progressOnTerminal = true;

    QCOMPARE(cli.run(arguments), 0);
    // "\r\x1b[K" returns to the start of the line and erases it, so each step replaces the one
    // before. The two gear lines share a report: setting gear-up to 710 also sends gear-down at
    // its stored 300, and two requested lines make two reports.
    const QStringList steps{"\r\x1b[Kreading what the adapter stores",
                            "\r\x1b[Kwriting gear-up 710, gear-down 300 (1 of 2)",
                            "\r\x1b[Kwriting left 300 (2 of 2)", "\r\x1b[Kreading back (1 of 6)",
                            "\r\x1b[Kreading back (6 of 6)"};
    // Comparing with shown checks both ways: without -q every step must appear, with it none may.
    for (const QString& step : steps)
        QVERIFY2(cli.errText.contains(step) == shown, qPrintable(cli.errText));
    // The line is cleared before the result is said.
    QVERIFY(shown == cli.errText.endsWith("\r\x1b[K"));
    // The result is the same with -q, and names the lines asked for, not gear-down, which was sent
    // along unchanged.
    QCOMPARE(cli.outText, "wrote and verified gear-up, left\n");
}

void CliOutputTest::verboseTracesEveryReportInHex() {
    CliUnderTest cli;
    std::mutex mutex;
    QStringList trace;
    // Called from more than one thread, so the list is only touched under the lock, also when it
    // is read below.
    cli.environment.traceSink = [&](std::string_view line) {
        const std::lock_guard lock(mutex);
        trace << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    };

    QCOMPARE(cli.run({"-v", "model", "g25"}), 0);
    const std::lock_guard lock(mutex);
    const QRegularExpression stamp(R"(^\[ *\d+\.\d{6}\] )");
    // filter() keeps the matching lines, so equality means that every line carries a stamp.
    QCOMPARE(trace.filter(stamp), trace);
    // Lines from both threads, in the order of their stamps.
    QStringList stamps;
    // "[  0.001234] sent ..." is cut to "[  0.001234"; the sort check drops the bracket and
    // compares numbers, since as text 10.0 would come before 9.9. Equal stamps are allowed.
    for (const QString& line : trace) stamps << line.section(u']', 0, 0).trimmed();
    QVERIFY2(
        std::ranges::is_sorted(stamps, {}, [](const QString& s) { return s.mid(1).toDouble(); }),
        qPrintable(trace.join(u'\n')));
    // The identity request and the model write in decimal, as load --dry-run shows reports,
    // report-id byte first; the model's reply.
    QVERIFY2(trace.filter(QRegularExpression(R"(\] sent     0 1 1 0 0 0$)")).size() == 1,
             qPrintable(trace.join(u'\n')));
    QVERIFY(trace.filter(QRegularExpression(R"(\] sent     0 2 16 25 0 0$)")).size() == 1);
    QVERIFY(!trace.filter(QRegularExpression(R"(\] received 0( \d{1,3})+$)")).isEmpty());
    // Every report that reached the adapter was traced as it was sent.
    QCOMPARE(trace.filter("] sent ").size(), int(cli.adapter().received().size()));
}

// Two separate adapters: the second starts from its default values, so it can only end up with
// STORED and G25 through the printed text.
void CliOutputTest::saveToStandardOutputLoadsFromStandardInput() {
    CliUnderTest from;
    from.adapter().setStored({STORED, MODEL_G25, false});
    QCOMPARE(from.run({"save", "-"}), 0);
    const Result<Calibration> saved = parseCalibration(from.outText.toUtf8());
    QVERIFY2(saved, qPrintable(problemText(saved)));
    QCOMPARE(saved->lines, STORED);
    // Nothing may be said beside the calibration, even on standard error.
    QCOMPARE(from.errText, QString());

    CliUnderTest to;
    // QBuffer reads from this array without copying it, so the array must outlive the run.
    QByteArray bytes = from.outText.toUtf8();
    QBuffer input(&bytes);
    QVERIFY(input.open(QIODevice::ReadOnly));
    to.environment.in = &input;
    QCOMPARE(to.run({"load", "-"}), 0);
    QCOMPARE(to.adapter().stored(), (StoredValues{STORED, MODEL_G25, false}));
    QCOMPARE(to.outText, "loaded standard input into sim:0 and verified it\n");
}

void CliOutputTest::monitorPrintsOnlyChanges() {
    CliUnderTest cli;
    // The stick creeps one unit to the right every report; the gear changes once.
    cli.adapter().setStickPath([](std::chrono::milliseconds at) {
        // One unit per 10 ms: at 250 ms the step is 25 and x is 325. After 399 steps x falls back
        // to 300, which takes 4 s, longer than the 3 s that monitor runs.
        const auto step = static_cast<std::uint16_t>(at.count() / 10);
        return StickSample{static_cast<std::uint16_t>(300 + step % 400), 500, 0, 64};
    });
    // The interval matches the divisor above; a different one would change how far x moves between
    // reports.
    cli.adapter().startPositionStream(10ms);

    // A line needs a move of more than 20 units, so one is due about every 210 ms, some 14 in 3 s.
    // Asking for only three leaves room for a slow machine.
    QCOMPARE(cli.run({"monitor", "--changes", "20", "--seconds", "3"}), 0);
    const QStringList lines = cli.outText.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 3, qPrintable(cli.outText));
    const QRegularExpression x(R"(^x=(\d+) )");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int moved =
            x.match(lines[i]).captured(1).toInt() - x.match(lines[i - 1]).captured(1).toInt();
        // Each line must be justified by the one before it: x grew by more than 20, or something
        // after the first two fields changed. The difference is signed, which suits a stick that
        // only moves right.
        QVERIFY2(moved > 20 || lines[i].section(u' ', 2) != lines[i - 1].section(u' ', 2),
                 qPrintable(lines[i - 1] + " / " + lines[i]));
    }
}

// Runs the tests with an event loop but without a display. The moc include below is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(CliOutputTest)
#include "cli_output_test.moc"
