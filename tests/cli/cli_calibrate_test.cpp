// shifterctl calibrate against the simulated adapter, whose stick the test moves to each position
// as the command asks for it: the guided run ending with the adapter holding the suggested lines,
// the answers to its question, the ways a capture stops without writing, and a recording
// reviewed without an adapter.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <optional>

#include "cli_under_test.h"
#include "diagnostic_capture.h"
#include "held_stick.h"
#include "result_text.h"
#include "shifter/shifter_models.h"

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(Recording)

namespace {

// Short enough for a test, long enough that a resting stick is seen to rest.
constexpr SettlingRule QUICK_SETTLING{10, 150ms, 250ms, 5000ms};

// Lines typed at the command, as a user would.
class TypedInput : public UserInput {
public:
    void type(const QString& line) { emit lineEntered(line); }
    void close() { setEnded(); }
};

// What the test does when the command prints a text on standard error for the first time.
struct Cue {
    QString text;
    std::function<void()> action;
};

// Moves the stick to each position the command asks for, and runs the cues, while the command
// runs: the command writes its dialogue through its stream as it goes.
class Operator {
public:
    Operator(CliUnderTest& cli, HeldStick& stick, std::vector<Cue> cues)
        : cli_(cli), stick_(stick), cues_(std::move(cues)) {
        QObject::connect(&look_, &QTimer::timeout, [this] { lookAtTheDialogue(); });
        look_.start(5);
    }

private:
    void lookAtTheDialogue() {
        const QString& dialogue = cli_.errText;
        const qsizetype asked = dialogue.lastIndexOf(u'[');
        if (asked > seenPrompt_) {
            seenPrompt_ = asked;
            for (const HeldPositionDefinition& position : HELD_POSITIONS)
                if (dialogue.indexOf(QLatin1String(position.instruction), asked) > asked)
                    stick_.hold(position.position);
        }
        for (Cue& cue : cues_)
            if (cue.action && dialogue.contains(cue.text)) std::exchange(cue.action, nullptr)();
    }

    CliUnderTest& cli_;
    HeldStick& stick_;
    std::vector<Cue> cues_;
    QTimer look_;
    qsizetype seenPrompt_ = -1;
};

StoredValues storedForModel(std::uint8_t model) {
    StoredValues stored;
    stored.model = model;
    return stored;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList snapshotsIn(const CliUnderTest& cli) {
    return QDir(cli.environment.stateFolder).entryList({"*-before-calibrate.json"}, QDir::Files);
}

// The lines in the order the tables list them, and the margins table's headings.
const QStringList LINE_NAMES{"gear-up", "gear-down", "left", "right", "seq-up", "seq-down"};
const QStringList MARGIN_HEADINGS = QStringList{"position"} + LINE_NAMES;

// Six values in the order of LINE_NAMES.
QStringList shownLines(const LinePositions& lines) {
    return {QString::number(lines.gearUp), QString::number(lines.gearDown),
            QString::number(lines.left),   QString::number(lines.right),
            QString::number(lines.seqUp),  QString::number(lines.seqDown)};
}

// The rows of the printed table whose heading row begins with `firstHeading`, the headings first.
// A cell is the text under its heading up to where the next heading begins, so that a blank cell
// keeps its column. The table ends at the first line not indented as its headings are.
std::vector<QStringList> printedTable(const QString& text, const QString& firstHeading) {
    std::vector<QStringList> rows;
    std::vector<qsizetype> starts;
    qsizetype indent = 0;
    for (const QString& line : text.split(u'\n')) {
        if (starts.empty()) {
            if (!line.trimmed().startsWith(firstHeading + "  ")) continue;
            indent = line.indexOf(firstHeading);
            for (qsizetype at = indent; at < line.size();) {
                starts.push_back(at);
                while (at < line.size() && line[at] != u' ') ++at;
                while (at < line.size() && line[at] == u' ') ++at;
            }
        } else if (line.size() <= indent || !line.left(indent).trimmed().isEmpty() ||
                   line[indent] == u' ') {
            break;
        }
        QStringList cells;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : line.size();
            cells << line.mid(starts[i], end - starts[i]).trimmed();
        }
        rows.push_back(cells);
    }
    return rows;
}

// The cells of one column, below its heading.
QStringList columnOf(const std::vector<QStringList>& table, const QString& heading) {
    QStringList cells;
    if (table.empty()) return cells;
    const qsizetype column = table.front().indexOf(heading);
    for (std::size_t row = 1; row < table.size(); ++row) cells << table[row].value(column);
    return cells;
}

// What follows "Smallest margin: " in the output.
QString smallestMarginShown(const QString& text) {
    const qsizetype at = text.indexOf(QStringLiteral("\nSmallest margin: "));
    if (at < 0) return QStringLiteral("none");
    const qsizetype from = at + QStringLiteral("\nSmallest margin: ").size();
    return text.mid(from, text.indexOf(u'\n', from) - from);
}

}  // namespace

class CliCalibrateTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aGuidedRunLeavesTheAdapterHoldingTheSuggestedLines_data();
    void aGuidedRunLeavesTheAdapterHoldingTheSuggestedLines();
    void aCaptureThatStopsWritesNothing_data();
    void aCaptureThatStopsWritesNothing();
    void aRecordingOfAnotherModelIsNotWritten_data();
    void aRecordingOfAnotherModelIsNotWritten();
    void aRecordingIsReviewedWithoutAnAdapter_data();
    void aRecordingIsReviewedWithoutAnAdapter();

private:
    std::optional<DiagnosticCapture> diagnostics_;
    std::optional<QTemporaryDir> folder_;
};

void CliCalibrateTest::init() {
    diagnostics_.emplace();
    folder_.emplace();
    QVERIFY(folder_->isValid());
}

void CliCalibrateTest::cleanup() {
    folder_.reset();
    diagnostics_.reset();
}

void CliCalibrateTest::aGuidedRunLeavesTheAdapterHoldingTheSuggestedLines_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QStringList>("arguments");  // REC: the recording
    QTest::addColumn<bool>("recorded");          // REC is written before the run
    QTest::addColumn<QString>("answer");         // typed at the question; <end>: the input ends
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<QStringList>("suggested");  // in the order of LINE_NAMES
    QTest::addColumn<QString>("smallestMargin");

    // The held stick rests at x 290, 510, 730 for the columns, y 890 and 170 for the rows, and
    // neutral at (510, 530); every position's samples reach 3 either side (see held_stick.h).
    //   gear-up:   neutral up to y 533, 1st/3rd/5th from 887: half way, 710
    //   gear-down: 2nd/4th/6th up to y 173, neutral from 527: half way, 350
    //   left:      1st/2nd up to x 293, 3rd/4th from 507: 400
    //   right:     3rd/4th up to x 513, 5th/6th from 727 (reverse, at 755, from 752): 620
    //   seq-up, seq-down: the adapter's 600 and 400 fit between 350 and 710, and are kept
    // Margins: 177 for each row from its gear line (710 - 533, 887 - 710, ...), 107 for each
    // column from its vertical line (400 - 293, 507 - 400, ...); the first of the smallest is
    // 1st's from the left line.
    const QStringList heldLines{"710", "350", "400", "620", "600", "400"};
    const QString smallest = "107 (1st to left)";
    const QStringList record{"calibrate", "--record", "REC"};
    QTest::newRow("G27, --yes") << int(MODEL_G27) << record + QStringList{"--yes"} << false
                                << QString() << 0 << true << heldLines << smallest;
    QTest::newRow("G27, answered yes")
        << int(MODEL_G27) << record << false << "y" << 0 << true << heldLines << smallest;
    QTest::newRow("G27, answered no")
        << int(MODEL_G27) << record << false << "n" << 0 << false << heldLines << smallest;
    QTest::newRow("G27, the input ended")
        << int(MODEL_G27) << record << false << "<end>" << 1 << false << heldLines << smallest;
    // The push up rests at y 680, from 677: half way from neutral's 533, 605. The pull down at
    // 380, up to 383: half way to neutral's 527, 455. Neutral keeps 605 - 533 = 72 from seq-up.
    QTest::newRow("G25 with its pushes, --yes")
        << int(MODEL_G25) << record + QStringList{"--yes"} << false << QString() << 0 << true
        << QStringList{"710", "350", "400", "620", "605", "455"} << "72 (neutral to seq-up)";
    QTest::newRow("G29 from a recording, --yes")
        << int(MODEL_G29) << QStringList{"calibrate", "--from", "REC", "--yes"} << true << QString()
        << 0 << true << heldLines << smallest;
}

void CliCalibrateTest::aGuidedRunLeavesTheAdapterHoldingTheSuggestedLines() {
    QFETCH(int, model);
    QFETCH(QStringList, arguments);
    QFETCH(bool, recorded);
    QFETCH(QString, answer);
    QFETCH(int, exitCode);
    QFETCH(bool, writes);
    QFETCH(QStringList, suggested);
    QFETCH(QString, smallestMargin);
    const QString recordingPath = folder_->filePath("recording.json");
    const auto code = static_cast<std::uint8_t>(model);
    const bool sequential = findShifterModel(code)->hasSequentialLines;
    if (recorded)
        QVERIFY(writeFile(recordingPath, recordingJson(restingRecording(code, sequential))));
    CliUnderTest cli;
    const StoredValues before = storedForModel(code);
    cli.adapter().setStored(before);
    HeldStick stick;
    stick.attachTo(cli.adapter());
    cli.adapter().startPositionStream(5ms);
    TypedInput input;
    cli.environment.input = &input;
    cli.environment.settling = QUICK_SETTLING;
    Operator user(cli, stick,
                  {{"Put the stick in reverse", [&] { input.type(""); }},
                   {"? [y/N] ", [&] { answer == "<end>" ? input.close() : input.type(answer); }}});

    QCOMPARE(cli.run(arguments.replaceInStrings("REC", recordingPath)), exitCode);

    const Result<Recording> kept = readRecordingFile(recordingPath);
    QVERIFY2(kept, qPrintable(problemText(kept) + cli.errText));
    if (!recorded) {
        // Every position asked for was taken, but reverse, which was skipped.
        for (const HeldPositionDefinition& position : HELD_POSITIONS) {
            const bool asked = sequential || !position.sequential;
            const bool taken = asked && position.position != HeldPosition::Reverse;
            QVERIFY2(samplesOf(kept->samples, position.position).empty() != taken, position.key);
        }
    }
    const std::vector<QStringList> lines = printedTable(cli.outText, "line");
    QVERIFY2(lines.size() == 7, qPrintable(cli.outText));
    QCOMPARE(columnOf(lines, "line"), LINE_NAMES);
    QCOMPARE(columnOf(lines, "stored"), shownLines(before.lines));
    QCOMPARE(columnOf(lines, "suggested"), suggested);
    QCOMPARE(smallestMarginShown(cli.outText), smallestMargin);
    QCOMPARE(shownLines(cli.adapter().stored().lines),
             writes ? suggested : shownLines(before.lines));
    QCOMPARE(snapshotsIn(cli).size(), writes ? 1 : 0);
    const std::vector<ReceivedReport> received = cli.adapter().received();
    QCOMPARE(writesIn(received).size(), writes ? 4 : 0);
    QCOMPARE(writesTooEarly(received), QStringList());
}

void CliCalibrateTest::aCaptureThatStopsWritesNothing_data() {
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no position reports")
        << "silent" << 3 << "the adapter sent no position reports for 0.5 s";
    QTest::newRow("a stick that never settles")
        << "wandering" << 3
        << "the stick did not settle in neutral within 1 s (a settled stick stays within 10 units "
           "on each axis for 0.15 s)";
    QTest::newRow("a stick left in neutral")
        << "untouched" << 3
        << "the stick stayed in neutral for 1 s instead of going to 1st (t and Enter take it where "
           "it is); nothing was written";
    QTest::newRow("Ctrl-C") << "stop" << 130 << "stopped; nothing was written";
    QTest::newRow("unplugged") << "unplug" << 2 << "the adapter was unplugged";
    QTest::newRow("no model chosen")
        << "no model" << 4 << "the adapter's model is unknown (code 0); choose it first";
}

void CliCalibrateTest::aCaptureThatStopsWritesNothing() {
    QFETCH(QString, trouble);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    const QString recordingPath = folder_->filePath("recording.json");
    CliUnderTest cli;
    if (trouble == "no model") cli.adapter().setStored(storedForModel(0));
    const StoredValues before = cli.adapter().stored();
    HeldStick stick;
    stick.attachTo(cli.adapter());
    if (trouble != "silent") cli.adapter().startPositionStream(5ms);
    StopRequest stop;
    cli.environment.stop = &stop;
    cli.environment.settling = QUICK_SETTLING;
    cli.environment.settling.timeout = 1s;
    Operator user(cli, stick,
                  {{"[1/",
                    [&] {
                        if (trouble == "wandering") stick.wander();
                        if (trouble == "untouched") stick.jam();
                    }},
                   {"[3/", [&] {
                        if (trouble == "stop") emit stop.requested();
                        if (trouble == "unplug") cli.adapter().unplug();
                    }}});

    QCOMPARE(cli.run({"calibrate", "--yes", "--record", recordingPath}), exitCode);
    QVERIFY2(cli.errText.contains(reason), qPrintable(cli.errText));
    QVERIFY(!stop.isHeard());
    QCOMPARE(cli.adapter().stored(), before);
    QCOMPARE(writesIn(cli.adapter().received()), QStringList());
    QCOMPARE(snapshotsIn(cli), QStringList());
    QVERIFY(!QFile::exists(recordingPath));
}

void CliCalibrateTest::aRecordingIsReviewedWithoutAnAdapter_data() {
    QTest::addColumn<Recording>("recording");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("suggested");       // in the order of LINE_NAMES
    QTest::addColumn<QList<QStringList>>("margins");  // by MARGIN_HEADINGS, blank: no margin
    QTest::addColumn<QString>("smallestMargin");

    // The lines as in the guided run (reverse included), but for the sequential lines: without
    // an adapter there are none to keep, so the 360 between the gear lines is divided in three,
    // 350 + 120 = 470 and 350 + 240 = 590. Margins from each position's outermost samples, its
    // resting point ±3: neutral 710 - 533 and 527 - 350; 1st 887 - 710 and 400 - 293; 3rd also
    // 620 - 513; reverse (752..758, 157..163) 350 - 163 and 752 - 620.
    const Recording clean = restingRecording(MODEL_G27, false);
    const QStringList cleanLines{"710", "350", "400", "620", "590", "470"};
    const QList<QStringList> cleanMargins{
        {"neutral", "177", "177", "", "", "", ""}, {"1", "177", "", "107", "", "", ""},
        {"2", "", "177", "107", "", "", ""},       {"3", "177", "", "107", "107", "", ""},
        {"4", "", "177", "107", "107", "", ""},    {"5", "177", "", "", "107", "", ""},
        {"6", "", "177", "", "107", "", ""},       {"R", "", "187", "", "132", "", ""},
    };
    QTest::newRow("table") << clean << false << 0 << cleanLines << cleanMargins
                           << "107 (1st to left)";
    QTest::newRow("JSON") << clean << true << 0 << cleanLines << cleanMargins
                          << "107 (1st to left)";
    // 4th worn 40 to the right, x 547..553: the right line goes half way from 553 to 727, 640;
    // the left line still goes by 3rd (from 507). 4th keeps 547 - 400 = 147 from the left line
    // and 640 - 553 = 87 from the right, as 5th and 6th do (727 - 640); 3rd 640 - 513 = 127,
    // reverse 752 - 640 = 112.
    Recording worn = clean;
    for (HeldSample& sample : samplesOf(worn.samples, HeldPosition::Gear4)) sample.x += 40;
    QTest::newRow("a worn 4th, table")
        << worn << false << 0 << QStringList{"710", "350", "400", "640", "590", "470"}
        << QList<QStringList>{
               {"neutral", "177", "177", "", "", "", ""}, {"1", "177", "", "107", "", "", ""},
               {"2", "", "177", "107", "", "", ""},       {"3", "177", "", "107", "127", "", ""},
               {"4", "", "177", "147", "87", "", ""},     {"5", "177", "", "", "87", "", ""},
               {"6", "", "177", "", "87", "", ""},        {"R", "", "187", "", "112", "", ""},
           }
        << "87 (4th to right)";
    // 4th almost as far right as 6th: the middle and right columns overlap.
    const int wornBy =
        static_cast<int>(ScriptedStick::restingPoint(6).x - ScriptedStick::restingPoint(4).x) - 4;
    Recording overlapping = clean;
    for (HeldSample& sample : samplesOf(overlapping.samples, HeldPosition::Gear4))
        sample.x += wornBy;
    QTest::newRow("overlapping columns, JSON")
        << overlapping << true << 4 << QStringList() << QList<QStringList>() << QString();
}

void CliCalibrateTest::aRecordingOfAnotherModelIsNotWritten_data() {
    QTest::addColumn<int>("adapterModel");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a G27")
        << int(MODEL_G27)
        << "the recording was made with a G25; the adapter is set to G27: review it with "
           "--dry-run, or set the model first with shifterctl model\nnothing was written";
    QTest::newRow("no model chosen")
        << 0 << "the adapter's model is unknown (code 0); choose it first with shifterctl model";
}

// Another model's H pattern puts the gears elsewhere: its lines would be wrong on this adapter.
void CliCalibrateTest::aRecordingOfAnotherModelIsNotWritten() {
    QFETCH(int, adapterModel);
    QFETCH(QString, reason);
    const QString path = folder_->filePath("recording.json");
    QVERIFY(writeFile(path, recordingJson(restingRecording(MODEL_G25, true))));
    CliUnderTest cli;
    cli.adapter().setStored(storedForModel(static_cast<std::uint8_t>(adapterModel)));
    const StoredValues before = cli.adapter().stored();

    QCOMPARE(cli.run({"calibrate", "--from", path, "--yes"}), 4);
    QVERIFY2(cli.errText.contains(reason), qPrintable(cli.errText));
    QCOMPARE(cli.adapter().stored(), before);
    QVERIFY(writesIn(cli.adapter().received()).empty());
    QCOMPARE(snapshotsIn(cli).size(), 0);
}

void CliCalibrateTest::aRecordingIsReviewedWithoutAnAdapter() {
    QFETCH(Recording, recording);
    QFETCH(bool, json);
    QFETCH(int, exitCode);
    QFETCH(QStringList, suggested);
    QFETCH(QList<QStringList>, margins);
    QFETCH(QString, smallestMargin);
    const QString path = folder_->filePath("recording.json");
    QVERIFY(writeFile(path, recordingJson(recording)));
    CliUnderTest cli;
    cli.adapter().unplug();
    QStringList arguments{"calibrate", "--from", path, "--dry-run"};
    if (json) arguments << "--json";

    QCOMPARE(cli.run(arguments), exitCode);
    QCOMPARE(cli.hid.enumerationCount(), 0);
    if (!json) {
        const std::vector<QStringList> lines = printedTable(cli.outText, "line");
        QVERIFY2(lines.size() == 7, qPrintable(cli.outText));
        QCOMPARE(columnOf(lines, "line"), LINE_NAMES);
        // Without an adapter, nothing is stored; every line is suggested.
        QCOMPARE(columnOf(lines, "stored"), QStringList(6, "-"));
        QCOMPARE(columnOf(lines, "suggested"), suggested);
        const std::vector<QStringList> table = printedTable(cli.outText, "position");
        QVERIFY2(table.size() == std::size_t(margins.size()) + 1, qPrintable(cli.outText));
        QCOMPARE(table.front(), MARGIN_HEADINGS);
        for (qsizetype row = 0; row < margins.size(); ++row)
            QCOMPARE(table[std::size_t(row) + 1], margins[row]);
        QCOMPARE(smallestMarginShown(cli.outText), smallestMargin);
        return;
    }
    const QJsonObject result = QJsonDocument::fromJson(cli.outText.toUtf8()).object();
    QCOMPARE(result["format"].toString(), "shifter-calibrate-result");
    QCOMPARE(result["version"].toInt(), 1);
    if (exitCode == 0) {
        const QJsonObject lines = result["lines"].toObject();
        QCOMPARE(lines.size(), 6);
        QStringList shown;
        for (const QString& line : LINE_NAMES) shown << QString::number(lines[line].toInt(-1));
        QCOMPARE(shown, suggested);
        // The same margins as the table's, by position and line.
        const QJsonObject byPosition = result["margins"].toObject();
        QCOMPARE(byPosition.size(), margins.size());
        for (const QStringList& expected : margins) {
            const QJsonObject distances = byPosition[expected.front()].toObject();
            QStringList row{expected.front()};
            for (const QString& line : LINE_NAMES)
                row << (distances.contains(line) ? QString::number(distances[line].toInt())
                                                 : QString());
            QCOMPARE(row, expected);
        }
        QCOMPARE(QString::number(result["smallestMargin"].toInt(-1)),
                 smallestMargin.section(u' ', 0, 0));
        return;
    }
    QVERIFY2(result["error"].toString().contains("columns overlap"), qPrintable(cli.outText));
    const QJsonArray gears = result["gears"].toArray();
    QVERIFY2(gears.contains("4") && gears.contains("6"), qPrintable(cli.outText));
    QVERIFY(cli.errText.contains("nothing was written"));
}

QTEST_GUILESS_MAIN(CliCalibrateTest)
#include "cli_calibrate_test.moc"
