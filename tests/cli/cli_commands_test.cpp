// shifterctl's commands against simulated adapters: a saved calibration restored with its
// reports and gaps, every refusal of bad input with nothing sent, set writing and verifying,
// choosing among several adapters, and the monitor ending with the adapter closed.

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>

#include "cli_under_test.h"
#include "diagnostic_capture.h"

using namespace protocol;
using namespace std::chrono_literals;

namespace {

// A valid calibration file, for the refusal rows to spoil one thing at a time.
QJsonObject validFile() {
    // The values are all in bounds and keep the order and the gap of 10 between neighbours
    // (gear-down 300, seq-down 400, seq-up 600, gear-up 700; left 300, right 700), so a row that
    // spoils one of them has one thing wrong. The model G25 and right 700 differ from what a
    // simulated adapter stores by default, G27 and 370, while the other lines are equal to its
    // defaults.
    return QJsonObject{
        {"format", "shifter-calibration"},
        {"version", 1},
        {"saved", "2024-05-01T12:00:00Z"},
        {"program", "shifterctl 0.1"},
        {"adapter", QJsonObject{{"deviceCode", 7}, {"firmware", 3}}},
        {"model", "G25"},
        {"lines", QJsonObject{{"gear-up", 700},
                              {"gear-down", 300},
                              {"left", 300},
                              {"right", 700},
                              {"seq-up", 600},
                              {"seq-down", 400}}},
    };
}

// The change works on a fresh object each time, so one row's damage never reaches another. The
// result is Qt's indented JSON, with one space after each colon; the rows that replace text such
// as "gear-up": 600 depend on that form.
QByteArray fileWith(const std::function<void(QJsonObject&)>& change) {
    QJsonObject file = validFile();
    change(file);
    return QJsonDocument(file).toJson();
}

// QJsonValue::Undefined as the value removes the line; any other value replaces it, or adds it
// when the name is new. A JSON string or a fraction goes in unconverted, which is how the rows
// with wrong types are made.
QByteArray fileWithLine(const QString& name, const QJsonValue& value) {
    return fileWith([&](QJsonObject& file) {
        QJsonObject lines = file["lines"].toObject();
        if (value.isUndefined())
            lines.remove(name);
        else
            lines[name] = value;
        // toObject gave a copy of the nested object, so without this assignment the change to the
        // line would be lost.
        file["lines"] = lines;
    });
}

// True only when the file opened and took every byte. The QFile closes as it goes out of scope, so
// the content is flushed before the caller starts a command that reads the same path.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every report went to the connection's own requests; none wrote anything.
bool onlyConnectionReports(const std::vector<ReceivedReport>& reports) {
    for (const ReceivedReport& report : reports) {
        const QString text = reportText(report.bytes);
        if (text != IDENTITY && !READ_BACK.contains(text)) return false;
    }
    // An empty list counts as a failure: the caller wants proof that the command did connect and
    // was refused after that, not that it never reached the adapter.
    return !reports.empty();
}

// "name  value" lines, the names padded to one column, as a map.
using Fields = QMap<QString, QString>;

// Two or more spaces part the name from the value, so a name with a single space, such as "device
// code", stays whole. A line that does not split into exactly two parts is kept with the value
// "?", so that it shows as a difference in the comparison and is not dropped.
Fields fieldsIn(const QString& text) {
    Fields fields;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QRegularExpression(QStringLiteral(" {2,}")));
        fields.insert(parts.front(), parts.size() == 2 ? parts.back() : QStringLiteral("?"));
    }
    return fields;
}

// The model and the lines of `read --json`, in the form fieldsIn gives; anything else in the
// object shows as a field of its own.
Fields fieldsInJson(const QString& text) {
    // Text that is no JSON object gives an empty object here, and so an empty map, which fails the
    // comparison with the expected fields.
    QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    Fields fields;
    // take also removes "lines" from the object, so the second loop sees only what is left. With
    // object["lines"] in its place, the lines would turn up once more as a field of their own with
    // the value "?".
    const QJsonObject lines = object.take("lines").toObject();
    for (auto line = lines.begin(); line != lines.end(); ++line)
        fields.insert(line.key(), line->isDouble() ? QString::number(line->toInt()) : "?");
    for (auto other = object.begin(); other != object.end(); ++other)
        fields.insert(other.key(), other->isDouble() ? QString::number(other->toInt())
                                                     : other->toString(QStringLiteral("?")));
    return fields;
}

}  // namespace

// QTest keeps the columns of a data table by meta type; these declarations let both types be given
// to addColumn and fetched with QFETCH.
Q_DECLARE_METATYPE(StoredValues)
Q_DECLARE_METATYPE(std::function<void(SimulatedAdapter&)>)

class CliCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init before and cleanup after each test function, and for a function with a
    // table once for each row, so no row finds the files of the row before.
    void init();
    void cleanup();

    void saveThenLoadRestoresLinesAndModel();
    void saveReplacesAFileOnlyWithForce();
    void aModelCodeThatIsNoModelIsShownAndLeftAlone();
    void uncalibratedValuesAreNamedOnSaveAndLoad();
    // QTest pairs a slot with the slot of the same name ending in _data: that one fills the table,
    // then the test runs once for each row. Renaming one of the two without the other breaks the
    // pair.
    void badInputIsRefusedBeforeAnythingIsSent_data();
    void badInputIsRefusedBeforeAnythingIsSent();
    void setRefusesAGapWithoutWriting_data();
    void setRefusesAGapWithoutWriting();
    void setWritesOnlyTheReportsOfTheNamedLines();
    void readBackThatDiffersFailsTheWrite_data();
    void readBackThatDiffersFailsTheWrite();
    void aWriteThatFailsPartWayIsReportedWithTheWayBack();
    void writesLikeTheWindowsButtons_data();
    void writesLikeTheWindowsButtons();
    void adapterThatCannotBeUsed_data();
    void adapterThatCannotBeUsed();
    void adapterLostWhileConnecting();
    void listShowsEveryAdapter();
    void infoAndReadShowWhatTheAdapterStores_data();
    void infoAndReadShowWhatTheAdapterStores();
    void deviceChoosesAmongSeveral_data();
    void deviceChoosesAmongSeveral();
    void monitorPrintsEachReportThenClosesTheAdapter_data();
    void monitorPrintsEachReportThenClosesTheAdapter();
    void monitorEnds_data();
    void monitorEnds();

private:
    // Both are optional so that init can build a new one for every run of a test and cleanup can
    // destroy it at a known moment; the QTest object itself lives through all the tests.
    std::optional<DiagnosticCapture> diagnostics_;
    std::optional<QTemporaryDir> folder_;
};

// When the folder could not be made, the QVERIFY fails here and QTest skips the test function, so
// no test works with paths in a folder that is not there.
void CliCommandsTest::init() {
    diagnostics_.emplace();
    folder_.emplace();
    QVERIFY(folder_->isValid());
}

// This undoes init in reverse order. Resetting the folder deletes it with whatever the test wrote
// into it.
void CliCommandsTest::cleanup() {
    folder_.reset();
    diagnostics_.reset();
}

// The test goes the whole way round: values in the adapter, saved to a file, the adapter set back
// to its defaults, the file loaded, and the stored values compared with the first ones. The file
// and the reports are also checked by themselves, since a mistake made alike in saving and loading
// would cancel out in the round trip.
void CliCommandsTest::saveThenLoadRestoresLinesAndModel() {
    CliUnderTest cli;
    // Each line at a bound, so that both bytes of every value count.
    const StoredValues saved{
        .lines =
            {.gearUp = 1014, .gearDown = 1, .left = 1, .right = 1014, .seqUp = 1004, .seqDown = 11},
        .model = MODEL_G25};
    cli.adapter().setStored(saved);
    const QString path = folder_->filePath("backup.json");

    QCOMPARE(cli.run({"save", path}), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(json["format"].toString(), "shifter-calibration");
    QCOMPARE(json["version"].toInt(), 1);
    QCOMPARE(json["model"].toString(), "G25");
    QCOMPARE(json["adapter"].toObject(),
             (QJsonObject{{"deviceCode", SimulatedAdapter::DEVICE_CODE},
                          {"firmware", SimulatedAdapter::FIRMWARE_VERSION}}));
    QCOMPARE(json["lines"].toObject(), (QJsonObject{{"gear-up", 1014},
                                                    {"gear-down", 1},
                                                    {"left", 1},
                                                    {"right", 1014},
                                                    {"seq-up", 1004},
                                                    {"seq-down", 11}}));
    // The trailing Z marks the time as UTC, and it is compared with the current UTC time. The hour
    // allowed on either side leaves room for a slow run, but in most time zones a local time
    // written with a Z would fall outside it.
    const QDateTime when = QDateTime::fromString(json["saved"].toString(), Qt::ISODate);
    QVERIFY(json["saved"].toString().endsWith(u'Z'));
    QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) < 3600);
    QVERIFY(json["program"].toString().startsWith("shifterctl "));

    // The adapter goes back to its defaults, so equal values afterwards can only come from the
    // load. Clearing the received reports leaves out those of the save, so that the lists below
    // hold the load alone.
    cli.adapter().setStored(StoredValues{});
    cli.adapter().clearReceived();
    QCOMPARE(cli.run({"load", path}), 0);
    QCOMPARE(cli.adapter().stored(), saved);

    const std::vector<ReceivedReport> received = withoutKeepAlives(cli.adapter().received());
    QCOMPARE(reportTexts(received).mid(0, 2), QStringList({IDENTITY, MAINTENANCE}));
    // The model goes first, then the pair of gear lines, the pair of seq lines, left and right.
    // Each value is sent high byte first: 1014 is 3 * 256 + 246, sent as "3 246", and 1004 is 3 *
    // 256 + 236, sent as "3 236". In the seq report seq-down 11 comes before seq-up 1004, while in
    // the gear report gear-up comes first.
    QCOMPARE(writesIn(received), QStringList({"0 2 16 25 0 0", "0 10 3 246 0 1", "0 17 0 11 3 236",
                                              "0 12 0 0 0 1", "0 13 0 0 3 246"}));
    QCOMPARE(writesTooEarly(received), QStringList());
    // The verifying read-back follows the last write, a report gap later.
    QCOMPARE(reportTexts(received).mid(static_cast<qsizetype>(received.size()) - 7),
             QStringList{"0 13 0 0 3 246"} + READ_BACK);
    // The last seven reports are the final write and the six of the read-back; the range from end
    // - 7 to end - 5 takes the first two of them, the write and the read request right after it.
    const std::vector<ReceivedReport> lastWriteAndReadBack(received.end() - 7, received.end() - 5);
    QCOMPARE(reportsTooEarly(lastWriteAndReadBack), QStringList());
}

// The new file is written under another name and renamed over the old one, so that a reader
// sees the old file or the new, never a part: a second name of the old file (a hard link) still
// reads the old content afterwards, which a write into the old file would have changed.
void CliCommandsTest::saveReplacesAFileOnlyWithForce() {
    // A simulated adapter keeps its defaults here, so the gear-up of 700 found in the new file
    // shows that the content was really replaced.
    CliUnderTest cli;
    const QString path = folder_->filePath("backup.json");
    const QString secondName = folder_->filePath("older.json");
    QVERIFY(writeFile(path, "an older backup"));
    std::error_code error;
    // The link has to exist before the save, as it is what keeps the old content reachable. The
    // overload with an error code does not throw, so a file system without hard links ends in a
    // readable test failure.
    std::filesystem::create_hard_link(path.toStdString(), secondName.toStdString(), error);
    QVERIFY2(!error, error.message().c_str());

    QCOMPARE(cli.run({"save", "--force", path}), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll())["lines"]["gear-up"].toInt(), 700);
    QFile older(secondName);
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), QByteArray("an older backup"));
    // No temporary file is left behind.
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files),
             (QStringList{"backup.json", "older.json"}));
}

// Code 0 is followed through each command: read shows it as unknown, read --json gives the bare
// number, save writes the file with a note, and load restores the lines but sends no model.
void CliCommandsTest::aModelCodeThatIsNoModelIsShownAndLeftAlone() {
    CliUnderTest cli;
    StoredValues fresh;
    fresh.model = 0;
    cli.adapter().setStored(fresh);
    const QString path = folder_->filePath("fresh.json");

    QCOMPARE(cli.run({"read"}), 0);
    QVERIFY2(cli.outText.contains(QRegularExpression("model +unknown \\(code 0\\)\n")),
             qPrintable(cli.outText));
    QCOMPARE(cli.run({"read", "--json"}), 0);
    QCOMPARE(QJsonDocument::fromJson(cli.outText.toUtf8())["modelCode"].toInt(), 0);
    QCOMPARE(cli.run({"save", path}), 0);
    QVERIFY2(cli.errText.contains("the adapter's model code 0 is no shifter model"),
             qPrintable(cli.errText));

    // This adapter differs from the saved file in both ways, gear-up 800 against 700 and G25
    // against code 0. After the load the line must have gone back and the model must not, so a
    // load that did nothing and a load that wrote everything both fail.
    StoredValues later;
    later.lines.gearUp = 800;
    later.model = MODEL_G25;
    cli.adapter().setStored(later);
    cli.adapter().clearReceived();
    QCOMPARE(cli.run({"load", path}), 0);
    QVERIFY2(cli.errText.contains("the file's model code 0 is no shifter model; the adapter's "
                                  "model is left as it is"),
             qPrintable(cli.errText));
    StoredValues restored = fresh;
    restored.model = MODEL_G25;
    QCOMPARE(cli.adapter().stored(), restored);
    // A model write begins with "0 2 16". The stored model alone would not show a write that left
    // it the same, so the reports are searched too.
    QCOMPARE(writesIn(cli.adapter().received()).filter(QRegularExpression("^0 2 16 ")),
             QStringList());
}

// Saving accepts values out of bounds, with a note for each such line and exit code 0, because a
// backup must show what the adapter holds. Loading the same file is refused with exit code 4. A
// snapshot made before a write follows another rule and may hold such values.
void CliCommandsTest::uncalibratedValuesAreNamedOnSaveAndLoad() {
    CliUnderTest cli;
    StoredValues uncalibrated;
    uncalibrated.lines.gearUp = 65535;
    uncalibrated.lines.left = 0;
    cli.adapter().setStored(uncalibrated);
    const QString path = folder_->filePath("uncalibrated.json");

    QCOMPARE(cli.run({"save", path}), 0);
    for (const char* note :
         {"note: line \"gear-up\": 65535 is outside its bounds 30..1014 (an uncalibrated "
          "adapter's value); load will refuse this file until it is fixed\n",
          "note: line \"left\": 0 is outside its bounds 1..1004 (an uncalibrated adapter's "
          "value); load will refuse this file until it is fixed\n"})
        QVERIFY2(cli.errText.contains(note), qPrintable(cli.errText));
    QCOMPARE(cli.run({"load", path}), 4);
    QVERIFY2(cli.errText.contains("line \"gear-up\": 65535 is outside its bounds 30..1014 (an "
                                  "uncalibrated adapter's value)"),
             qPrintable(cli.errText));
}

// In the arguments FILE and FOLDER stand for paths in the test's own folder, put in when the row
// runs. Exit code 4 goes with values or files that are refused, exit code 1 with a command line
// that is itself malformed, such as a missing value or an unknown option.
void CliCommandsTest::badInputIsRefusedBeforeAnythingIsSent_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");  // written to FILE first when not empty
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");

    const QStringList load{"load", "FILE"};
    QTest::newRow("not JSON") << load << QByteArray("{ \"format\": ") << 4 << "not JSON";
    QTest::newRow("a list") << load << QByteArray("[1, 2]") << 4 << "not a JSON object";
    QTest::newRow("another format")
        << load << fileWith([](QJsonObject& f) { f["format"] = "gps-track"; }) << 4
        << "format \"gps-track\" is not a shifter calibration";
    QTest::newRow("newer version") << load << fileWith([](QJsonObject& f) { f["version"] = 2; })
                                   << 4 << "version 2 is newer than this program reads (1)";
    QTest::newRow("unknown field") << load << fileWith([](QJsonObject& f) { f["colour"] = "red"; })
                                   << 4 << "unknown field \"colour\"";
    QTest::newRow("unknown model")
        << load << fileWith([](QJsonObject& f) { f["model"] = "G923"; }) << 4 << "model \"G923\"";
    QTest::newRow("missing line") << load << fileWithLine("left", QJsonValue::Undefined) << 4
                                  << "missing line \"left\"";
    QTest::newRow("extra line") << load << fileWithLine("middle", 500) << 4
                                << "unknown line \"middle\"";
    QTest::newRow("fraction") << load << fileWithLine("gear-up", 700.5) << 4
                              << "line \"gear-up\": 700.5 is not an integer";
    QTest::newRow("text for a number")
        << load << fileWithLine("seq-down", "400") << 4 << "line \"seq-down\": \"400\" is not";
    // 29 and, in the next row, 1005 each lie one step past a bound, so a comparison that is off by
    // one shows here.
    QTest::newRow("below bounds") << load << fileWithLine("gear-up", 29) << 4
                                  << "line \"gear-up\": 29 is outside its bounds 30..1014";
    QTest::newRow("above bounds") << load << fileWithLine("left", 1005) << 4
                                  << "line \"left\": 1005 is outside its bounds 1..1004";
    // 700 once cut to 16 bits: the bounds hold the number as written.
    QTest::newRow("above 16 bits") << load << fileWithLine("gear-up", 66236) << 4
                                   << "line \"gear-up\": 66236 is outside its bounds 30..1014";
    // 309 - 300 is 9, one short of the least gap of 10; the next row has the same 9 between 691
    // and 700.
    QTest::newRow("vertical gap") << load << fileWithLine("right", 309) << 4
                                  << "lines \"left\" (300) and \"right\" (309) are closer than 10";
    QTest::newRow("horizontal gap")
        << load << fileWithLine("seq-up", 691) << 4
        << "lines \"seq-up\" (691) and \"gear-up\" (700) are closer than 10";
    // 650 lies above seq-up's 600, so the two lines are not merely close but swapped. Such a pair
    // gets a message of its own, which names the line that has to be the higher one.
    QTest::newRow("lines out of order")
        << load << fileWithLine("seq-down", 650) << 4
        << "lines \"seq-down\" (650) and \"seq-up\" (600) are in the wrong order: \"seq-up\" must "
           "be at least 10 above \"seq-down\"";
    // A snapshot's values are the adapter's own: any a report carries, and no other.
    const auto snapshotWithGearUp = [](const QJsonValue& value) {
        return fileWith([&](QJsonObject& file) {
            // The keptBefore field is what makes the file a snapshot, and with it the range
            // changes from the line's bounds to all of 0..65535. The rows below step just outside
            // that range at each end, with 65536 and -1.
            file["keptBefore"] = "load";
            QJsonObject lines = file["lines"].toObject();
            lines["gear-up"] = value;
            file["lines"] = lines;
        });
    };
    QTest::newRow("snapshot value no report carries")
        << load << snapshotWithGearUp(65536) << 4
        << "line \"gear-up\": 65536 is not a value the adapter can hold (0..65535)";
    QTest::newRow("snapshot value below zero")
        << load << snapshotWithGearUp(-1) << 4
        << "line \"gear-up\": -1 is not a value the adapter can hold";
    QTest::newRow("snapshot of no command")
        << load << fileWith([](QJsonObject& file) { file["keptBefore"] = ""; }) << 4
        << "keptBefore: names no command";
    // A dry run checks the file just as a real load does, with the same reason and exit code.
    QTest::newRow("dry run of a bad file")
        << QStringList{"load", "FILE", "--dry-run"} << fileWithLine("left", 0) << 4
        << "line \"left\": 0 is outside";
    // With empty bytes the test writes no file at all, so here FILE names a path where nothing
    // exists.
    QTest::newRow("no such file") << load << QByteArray() << 4 << "cannot read";
    // A QJsonObject cannot hold a key twice, so the second key is made in the finished text:
    // "seq-up" becomes "gear-up", and "lines" then holds gear-up 700 and gear-up 600. The expected
    // reason is the repeated key and not the missing seq-up.
    const QByteArray twice = fileWithLine("seq-up", 600).replace("\"seq-up\"", "\"gear-up\"");
    QTest::newRow("a key twice") << load << twice << 4
                                 << "the key \"gear-up\" in \"lines\" is given twice";
    QTest::newRow("a key twice, once escaped")
        << load << QByteArray(twice).replace("\"gear-up\": 600", "\"gear\\u002dup\": 600") << 4
        << "the key \"gear-up\" in \"lines\" is given twice";
    // The newline at the end of the reason shows that the message stops there: a key repeated at
    // the top level gets no "in" part, unlike one repeated inside "lines".
    QTest::newRow("a top-level key twice")
        << load << fileWith([](QJsonObject&) {}).replace("\"version\"", "\"format\"") << 4
        << "the key \"format\" is given twice\n";
    // JSON allows spaces before the object, so with 64 KiB of them in front the content is still
    // valid and the size is the only ground for refusing it.
    QTest::newRow("too large")
        << load << QByteArray(64 * 1024, ' ') + fileWith([](QJsonObject&) {}) << 4
        << "calibration.json is larger than a calibration file can be (64 KiB)";
    // A read of /dev/zero never comes to an end, so the limit has to stop the reading itself. A
    // check of the file's size beforehand would not help, since a device does not report one that
    // means anything.
    QTest::newRow("an endless device") << QStringList{"load", "/dev/zero"} << QByteArray() << 4
                                       << "/dev/zero is larger than a calibration file can be";
    // The key holds a sequence that sets a terminal's title and U+202E, which reverses the
    // direction of the text after it. Both must come out as JSON escapes.
    QTest::newRow("a terminal sequence in a key")
        << load << fileWith([](QJsonObject& f) { f["\x1b]0;owned\x07\u202e"] = "\x1b[2J"; }) << 4
        << "unknown field \"\\u001b]0;owned\\u0007\\u202e\"";
    // A quote and a backslash in the value must be escaped as well, or the reader could not tell
    // where the quoted value ends in the message.
    QTest::newRow("a terminal sequence in a value")
        << load << fileWith([](QJsonObject& f) { f["model"] = "G2\x1b[5m5\"\\"; }) << 4
        << "model \"G2\\u001b[5m5\\\"\\\\\" is not one of";

    QTest::newRow("set unknown line")
        << QStringList{"set", "middle=500"} << QByteArray() << 4 << "unknown line \"middle\"";
    QTest::newRow("set out of bounds") << QStringList{"set", "gear-down=985"} << QByteArray() << 4
                                       << "line \"gear-down\": 985 is outside its bounds 1..984";
    QTest::newRow("set above 16 bits") << QStringList{"set", "gear-up=66236"} << QByteArray() << 4
                                       << "line \"gear-up\": 66236 is outside its bounds 30..1014";
    // The last two characters are capital letters O, not zeros, so a parser that stopped at the
    // first wrong character would take the value as 3.
    QTest::newRow("set not a number") << QStringList{"set", "left=3OO"} << QByteArray() << 4
                                      << "line \"left\": \"3OO\" is not an integer";
    QTest::newRow("set twice") << QStringList{"set", "left=300", "left=310"} << QByteArray() << 4
                               << "line \"left\" is given twice";
    QTest::newRow("set a terminal sequence")
        << QStringList{"set", "\x1b[2Jleft=3\r"} << QByteArray() << 4
        << "unknown line \"\\u001b[2Jleft\"";
    QTest::newRow("set without value")
        << QStringList{"set", "left"} << QByteArray() << 1 << "set takes NAME=VALUE";
    QTest::newRow("set nothing") << QStringList{"set"} << QByteArray() << 1
                                 << "usage: shifterctl set NAME=VALUE...";
    QTest::newRow("unknown model name")
        << QStringList{"model", "g26"} << QByteArray() << 4 << "unknown model \"g26\"";
    QTest::newRow("save over a file") << QStringList{"save", "FILE"} << QByteArray("keep me") << 4
                                      << "calibration.json exists; give --force to replace it";
    QTest::newRow("save into a missing folder")
        << QStringList{"save", "FOLDER/missing/new.json"} << QByteArray() << 4
        << "missing/new.json: the folder FOLDER/missing does not exist";
    // FILE becomes the path of an existing plain file, so the folder part of the target exists but
    // is not a folder; that is told apart from the missing folder of the row above.
    QTest::newRow("save into a file as folder")
        << QStringList{"save", "FILE/new.json"} << QByteArray("keep me") << 4
        << "calibration.json/new.json: the folder FOLDER/calibration.json is not a folder";
    // --force allows replacing a regular file and nothing else. The next row shows that without it
    // the reason is the same, not advice to give --force, which would not help.
    QTest::newRow("save over a folder") << QStringList{"save", "--force", "FOLDER"} << QByteArray()
                                        << 4 << "cannot write FOLDER: it is not a regular file";
    QTest::newRow("save over a folder without --force")
        << QStringList{"save", "FOLDER"} << QByteArray() << 4
        << "cannot write FOLDER: it is not a regular file";
    // procfs takes no new file, whatever its mode tells.
    QTest::newRow("save where no file can be made")
        << QStringList{"save", "/proc/shifter.json"} << QByteArray() << 4
        << "cannot write /proc/shifter.json: ";
    QTest::newRow("calibrate recording where no file can be made")
        << QStringList{"calibrate", "--record", "/proc/shifter.json"} << QByteArray() << 4
        << "cannot write /proc/shifter.json: ";
    QTest::newRow("unknown command")
        << QStringList{"shift"} << QByteArray() << 1 << "unknown command \"shift\"";
    QTest::newRow("option of another command")
        << QStringList{"read", "--dry-run"} << QByteArray() << 1 << "read takes no --dry-run";
    QTest::newRow("unknown option")
        << QStringList{"read", "--bogus"} << QByteArray() << 1
        << "unknown option --bogus; an argument that starts with - goes after --, as in: "
           "shifterctl load -- --bogus\nshifterctl --help lists the commands\n";
    QTest::newRow("a file name that starts with a dash")
        << QStringList{"load", "-weird"} << QByteArray() << 1 << "unknown option -weird; ";
    QTest::newRow("an option without its value") << QStringList{"read", "--device"} << QByteArray()
                                                 << 1 << "--device needs a value: --device PATH";
    // "nan" is the subtle one: Qt's number parsing accepts it, and it compares false with
    // everything, so a test written as "below 0 or above 1" would let it through.
    for (const char* fraction : {"1.5", "-0.1", "half", "nan"})
        QTest::newRow(qPrintable(QStringLiteral("engage %1").arg(fraction)))
            << QStringList{"calibrate", "--engage", fraction} << QByteArray() << 1
            << "--engage takes a fraction from 0 to 1";
    QTest::newRow("calibrate asked both to write and not")
        << QStringList{"calibrate", "--yes", "--dry-run"} << QByteArray() << 1
        << "--yes and --dry-run do not go together";
    // The file is a valid calibration, but --from wants a recording; the format field tells the
    // two kinds apart.
    QTest::newRow("calibrate from a calibration file")
        << QStringList{"calibrate", "--from", "FILE"} << fileWith([](QJsonObject&) {}) << 4
        << "format \"shifter-calibration\" is not a guided calibration's recording";
    QTest::newRow("calibrate recording over a file")
        << QStringList{"calibrate", "--record", "FILE"} << QByteArray("keep me") << 4
        << "calibration.json exists; give --force to replace it";
    QTest::newRow("zero seconds") << QStringList{"monitor", "--seconds", "0"} << QByteArray() << 1
                                  << "--seconds takes a whole number";
}

void CliCommandsTest::badInputIsRefusedBeforeAnythingIsSent() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    const QString path = folder_->filePath("calibration.json");
    if (!file.isEmpty()) QVERIFY(writeFile(path, file));
    // The replacement also works inside a longer argument, so FILE/new.json and
    // FOLDER/missing/new.json become full paths. Only FOLDER is replaced in the reason, since the
    // expected messages name files by the end of their path.
    arguments.replaceInStrings("FILE", path).replaceInStrings("FOLDER", folder_->path());
    reason.replace("FOLDER", folder_->path());
    CliUnderTest cli;

    QCOMPARE(cli.run(arguments), exitCode);
    QVERIFY2(cli.errText.contains(reason), qPrintable(cli.errText));
    // What came from the file or the command line reaches the terminal escaped.
    QVERIFY2(!cli.errText.contains(QRegularExpression("[\\x00-\\x09\\x0b-\\x1f\\x7f\\x{202e}]")),
             qPrintable(cli.errText));
    QCOMPARE(reportTexts(cli.adapter().received()), QStringList());
    // Stricter than no report sent: the command must not even have looked for adapters, so bad
    // input gets the same answer whether or not one is plugged in.
    QCOMPARE(cli.hid.enumerationCount(), 0);
    // Every refusal of set's own values says that nothing was written.
    if (arguments.front() == "set" && !reason.startsWith("usage:"))
        QVERIFY2(cli.errText.endsWith("nothing was written\n"), qPrintable(cli.errText));
    // Where the row wrote a file, it must hold the same bytes afterwards, both for a load that
    // refused it and for a save that was not allowed to replace it.
    if (!file.isEmpty()) {
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), file);
    }
}

// Each value is inside its own line's bounds, so these can be refused only by comparing it with
// its neighbours, which often are values that only the adapter knows.
void CliCommandsTest::setRefusesAGapWithoutWriting_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("reason");
    // The adapter stores its defaults: gear-up 700, seq-up 600, seq-down 400, gear-down 300,
    // left 300, right 370.
    QTest::newRow("with a line it does not set")
        << QStringList{"gear-up=605"}
        << "lines \"seq-up\" (600) and \"gear-up\" (605) are closer than 10";
    QTest::newRow("in the vertical chain")
        << QStringList{"left=361"} << "lines \"left\" (361) and \"right\" (370) are closer than 10";
    // Both values come from the command line: 500 and 505 fit well between the stored 300 and 700
    // but not beside each other, so the check has to run on the merged lines and not on each new
    // value against the old ones.
    QTest::newRow("between two it sets")
        << QStringList{"seq-down=500", "seq-up=505"}
        << "lines \"seq-down\" (500) and \"seq-up\" (505) are closer than 10";
    QTest::newRow("in the wrong order")
        << QStringList{"left=400"}
        << "lines \"left\" (400) and \"right\" (370) are in the wrong order: \"right\" must be at "
           "least 10 above \"left\"";
}

// Unlike the refusals above, this one comes after the connection, as the stored lines must be read
// first. The reports must therefore be those of the connection and nothing more.
void CliCommandsTest::setRefusesAGapWithoutWriting() {
    QFETCH(QStringList, lines);
    QFETCH(QString, reason);
    CliUnderTest cli;

    QCOMPARE(cli.run(QStringList{"set"} + lines), 4);
    QVERIFY2(cli.errText.contains(reason), qPrintable(cli.errText));
    QVERIFY(onlyConnectionReports(cli.adapter().received()));
    QCOMPARE(cli.adapter().stored(), StoredValues{});
}

void CliCommandsTest::setWritesOnlyTheReportsOfTheNamedLines() {
    CliUnderTest cli;

    // The lines are named in another order than they are sent in: the reports follow the fixed
    // order gear, seq, left, whatever the command line says.
    QCOMPARE(cli.run({"set", "left=290", "gear-up=720", "seq-down=390"}), 0);
    StoredValues expected;
    expected.lines.gearUp = 720;
    expected.lines.seqDown = 390;
    expected.lines.left = 290;
    QCOMPARE(cli.adapter().stored(), expected);
    const std::vector<ReceivedReport> received = withoutKeepAlives(cli.adapter().received());
    // Each report carries its other line as the adapter stored it.
    QCOMPARE(writesIn(received),
             QStringList({"0 10 2 208 1 44", "0 17 1 134 2 88", "0 12 0 0 1 34"}));
    QCOMPARE(writesTooEarly(received), QStringList());
    // The six reports at the end are the read-back that verifies the write; it asks for everything
    // again, not only for the lines that were set.
    QCOMPARE(reportTexts(received).mid(static_cast<qsizetype>(received.size()) - 6), READ_BACK);
}

void CliCommandsTest::readBackThatDiffersFailsTheWrite_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");  // written to FILE first when not empty
    QTest::addColumn<QStringList>("differences");
    QTest::addColumn<QStringList>("writes");

    // The adapter ignores the writes and reads back its defaults: right 370, model G27.
    QTest::newRow("set") << QStringList{"set", "gear-up=720", "right=380"} << QByteArray()
                         << QStringList{"gear-up: wrote 720, read back 700",
                                        "right: wrote 380, read back 370"}
                         << QStringList{"0 10 2 208 1 44", "0 13 0 0 1 124"};
    // Load sends all the lines and the model, but the other values of the file are equal to the
    // adapter's defaults, so only right and the model can differ on reading back. In the last
    // report 380 is 1 * 256 + 124.
    QTest::newRow("load") << QStringList{"load", "FILE"} << fileWithLine("right", 380)
                          << QStringList{"right: wrote 380, read back 370",
                                         "model: wrote G25, read back G27"}
                          << QStringList{"0 2 16 25 0 0", "0 10 2 188 1 44", "0 17 1 144 2 88",
                                         "0 12 0 0 1 44", "0 13 0 0 1 124"};
}

void CliCommandsTest::readBackThatDiffersFailsTheWrite() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, differences);
    QFETCH(QStringList, writes);
    const QString path = folder_->filePath("calibration.json");
    if (!file.isEmpty()) QVERIFY(writeFile(path, file));
    arguments.replaceInStrings("FILE", path);
    CliUnderTest cli;
    // The reports still arrive and are recorded, but what the adapter stores does not change.
    // Sending thus succeeds, and only the comparison with the read-back can discover the failure.
    cli.adapter().setWritesIgnored(true);

    QCOMPARE(cli.run(arguments), 3);
    for (const QString& difference : differences)
        QVERIFY2(cli.errText.contains(difference), qPrintable(cli.errText));
    QVERIFY(cli.errText.contains("verification failed"));
    // The pattern requires the advice to be the last thing printed, with a path that ends in the
    // name of the command that made the snapshot, set or load.
    QVERIFY2(
        cli.errText.contains(QRegularExpression(
            "the adapter may now hold a mix of old and new values; to restore what it held "
            "before: shifterctl load \\S+/shifter-calibration/\\S+-before-(set|load)\\.json\n$")),
        qPrintable(cli.errText));
    QVERIFY2(!cli.outText.contains("verified"), qPrintable(cli.outText));
    QCOMPARE(writesIn(cli.adapter().received()), writes);
}

// The adapter was never calibrated nor given a model: the way back must restore even that.
void CliCommandsTest::aWriteThatFailsPartWayIsReportedWithTheWayBack() {
    CliUnderTest cli;
    StoredValues uncalibrated;
    uncalibrated.lines.gearUp = 65535;
    uncalibrated.lines.left = 0;
    uncalibrated.model = 0;
    cli.adapter().setStored(uncalibrated);
    const QString path = folder_->filePath("calibration.json");
    QVERIFY(writeFile(path, fileWith([](QJsonObject&) {})));
    // Byte 1 of a report is its command. Only the report with the seq lines fails; the model and
    // the gear lines are sent before it and get through, and left and right after it must not be
    // tried.
    cli.adapter().setSendFails([](const OutputReport& r) { return r[1] == CMD_SEQ_LINES; });

    // The adapter is chosen with --device here so that the advice below can be seen to repeat the
    // option: the command it gives must reach the same adapter.
    QCOMPARE(cli.run({"--device", "sim:0", "load", path}), 3);
    // The snapshot's name is not known beforehand, so it is taken from the state folder, where
    // this run has left one JSON file. Without any, value(0) gives an empty name and the
    // comparison below fails instead of crashing.
    const QString snapshot =
        cli.environment.stateFolder + u'/' +
        QDir(cli.environment.stateFolder).entryList({"*.json"}, QDir::Files).value(0);
    const QString report =
        "the write to the adapter at sim:0 stopped part-way: could not send seq-down 400, "
        "seq-up 600\n"
        "reached the adapter: model G25, gear-up 700, gear-down 300\n"
        "did not reach the adapter: seq-down 400, seq-up 600, left 300, right 700\n"
        "the adapter may now hold a mix of old and new values; to restore what it held "
        "before: shifterctl --device sim:0 load " +
        snapshot + '\n';
    QCOMPARE(cli.errText, report);
    QCOMPARE(writesIn(cli.adapter().received()), QStringList({"0 2 16 25 0 0", "0 10 2 188 1 44"}));
    // The report is kept beside the snapshot, for when standard error was not seen.
    QFile kept(snapshot.chopped(5) + "-report.txt");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(kept.readAll()), report);

    // The way back restores what the adapter held before, as it was.
    cli.adapter().setSendFails({});
    // The values 65535 and 0 are out of bounds and the model code 0 is no model, yet all three are
    // written back, since the file is a snapshot. In a file made by save, load refuses such lines
    // and leaves such a model alone.
    QCOMPARE(cli.run({"load", snapshot}), 0);
    QVERIFY2(cli.errText.startsWith("note: this is the snapshot of what an adapter held before "
                                    "load; its values are written back as they were\n"),
             qPrintable(cli.errText));
    QCOMPARE(cli.adapter().stored(), uncalibrated);
}

void CliCommandsTest::writesLikeTheWindowsButtons_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("afterConnection");  // what follows the connection's read-backs
    QTest::addColumn<StoredValues>("stored");
    StoredValues g29;
    g29.model = MODEL_G29;
    StoredValues calibrating;
    calibrating.autoCalibration = true;
    // After the model write comes a request that reads the model again; autocal in the next row
    // sends its one report and reads nothing back.
    QTest::newRow("model") << QStringList{"model", "G29"}
                           << QStringList{"0 2 16 29 0 0", "0 1 0 4 0 0"} << g29;
    QTest::newRow("autocal") << QStringList{"autocal"} << QStringList{"0 2 8 1 0 0"} << calibrating;
}

void CliCommandsTest::writesLikeTheWindowsButtons() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, afterConnection);
    QFETCH(StoredValues, stored);
    CliUnderTest cli;

    QCOMPARE(cli.run(arguments), 0);
    // The whole of the stored values is compared, so a command that changed anything besides its
    // own setting fails as well.
    QCOMPARE(cli.adapter().stored(), stored);
    const std::vector<ReceivedReport> received = withoutKeepAlives(cli.adapter().received());
    // A command reads what the adapter stores once at the connection; the window reads it again on
    // the identity reply.
    QCOMPARE(reportTexts(received), QStringList{IDENTITY} + READ_BACK + afterConnection);
    // From the connection's last report on, each report a gap after the one before.
    const std::vector<ReceivedReport> fromLastRead(received.end() - afterConnection.size() - 1,
                                                   received.end());
    QCOMPARE(reportsTooEarly(fromLastRead), QStringList());
}

void CliCommandsTest::adapterThatCannotBeUsed_data() {
    QTest::addColumn<std::function<void(SimulatedAdapter&)>>("fault");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    // The lambda is wrapped by hand because the type streamed into a row must be exactly the
    // column's type, and a bare lambda has a type of its own.
    QTest::newRow("cannot be opened")
        << std::function<void(SimulatedAdapter&)>([](SimulatedAdapter& a) { a.setOpenFails(true); })
        << 2 << "cannot open the adapter at sim:0: Permission denied";
    QTest::newRow("no identity reply")
        << std::function<void(SimulatedAdapter&)>([](SimulatedAdapter& a) {
               // Byte 2 being 1 picks out the identity request among the read requests; the
               // model's read request further down is told by 4 in byte 3. Exit code 3 goes with
               // an adapter that was opened but did not take or answer a request, 2 with one that
               // is missing, cannot be opened or cannot be read.
               a.setSendFails([](const OutputReport& r) { return r[1] == CMD_READ && r[2] == 1; });
           })
        << 3 << "could not send the identity request to the adapter at sim:0";
    QTest::newRow("every write failing")
        << std::function<void(SimulatedAdapter&)>([](SimulatedAdapter& a) {
               a.setSendFails([](const OutputReport&) { return true; });
           })
        << 3 << "could not send the identity request to the adapter at sim:0";
    QTest::newRow("no model reply")
        << std::function<void(SimulatedAdapter&)>([](SimulatedAdapter& a) {
               a.setSendFails([](const OutputReport& r) { return r[1] == CMD_READ && r[3] == 4; });
           })
        << 3 << "the adapter at sim:0 did not answer the read-back: no model";
    QTest::newRow("unplugged") << std::function<void(SimulatedAdapter&)>([](SimulatedAdapter& a) {
        a.unplug();
    }) << 2 << "no adapter (USB 16c0:0482) found";
    // Listed, but its reads fail: a lost read is no unplug.
    QTest::newRow("reads failing")
        << std::function<void(SimulatedAdapter&)>([](SimulatedAdapter& a) { a.setReadsFail(true); })
        << 2 << "reading from the adapter at sim:0 failed: Input/output error";
}

void CliCommandsTest::adapterThatCannotBeUsed() {
    QFETCH(std::function<void(SimulatedAdapter&)>, fault);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    CliUnderTest cli;
    fault(cli.adapter());

    QCOMPARE(cli.run({"read"}), exitCode);
    QVERIFY2(cli.errText.contains(reason), qPrintable(cli.errText));
    // Nothing may stand on standard output after a failure, as a script reading it would take a
    // partial result for a whole one. The handle must be closed on each of these ways out too.
    QCOMPARE(cli.outText, QString());
    QCOMPARE(cli.hid.openHandleCount(), 0);
}

void CliCommandsTest::adapterLostWhileConnecting() {
    // The adapter goes between the listing that chooses it and the connection's own.
    struct LostAfterListing : HidAccess {
        SimulatedHidAccess& inner;
        explicit LostAfterListing(SimulatedHidAccess& hid) : inner(hid) {}
        std::vector<std::unique_ptr<HidDevice>> listDevices(DeviceIds ids) override {
            // The list is made before the unplugging, so the command gets an adapter to choose
            // that is gone by the time it connects. In the other order it would end with "no
            // adapter found", as in the table above.
            std::vector<std::unique_ptr<HidDevice>> listed = inner.listDevices(ids);
            inner.adapter().unplug();
            return listed;
        }
    };
    CliUnderTest cli;
    LostAfterListing hid(cli.hid);
    // The environment is built by hand to put the wrapper in place of the simulated access, so
    // runShifterctl is called directly with the program's name as first argument, and the error
    // stream has to be flushed before its text is compared.
    CliEnvironment environment{{hid}, cli.out, cli.err};

    QCOMPARE(runShifterctl({"shifterctl", "read"}, environment), 2);
    cli.err.flush();
    QCOMPARE(cli.errText, "the adapter at sim:0 was unplugged while connecting\n");
}

// An adapter that cannot be opened is still listed, with the reason in its row, and does not make
// the command fail.
void CliCommandsTest::listShowsEveryAdapter() {
    CliUnderTest cli(2);
    cli.adapter(1).setOpenFails(true);

    QCOMPARE(cli.run({"list"}), 0);
    const QStringList lines = cli.outText.split(u'\n', Qt::SkipEmptyParts);
    // Three lines are a heading and one row for each adapter. simplified() turns the column
    // padding into single spaces, so the comparison does not depend on the widths.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[1].simplified(), "sim:0 SIM0000 Shifter adapter (simulated) 0 ff00:0001 yes");
    QCOMPARE(lines[2].simplified(),
             "sim:1 SIM0001 Shifter adapter (simulated) 0 ff00:0001 no (Permission denied)");
    // Opened to find out, closed again, and nothing sent.
    QCOMPARE(cli.hid.openHandleCount(), 0);
    QCOMPARE(reportTexts(cli.adapter(0).received()), QStringList());
}

void CliCommandsTest::infoAndReadShowWhatTheAdapterStores_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Fields>("shown");
    // Every line a value of its own, so that two lines shown swapped would show.
    const Fields stored{{"model", "G29"}, {"gear-up", "720"}, {"gear-down", "280"}, {"left", "290"},
                        {"right", "710"}, {"seq-up", "620"},  {"seq-down", "380"}};
    // The expected maps build on one another: info is read plus what identifies the adapter, and
    // the JSON forms add their format, version and model code. The keys differ between the forms,
    // "device code" in the text and "deviceCode" in the JSON.
    Fields info = stored;
    info.insert("adapter", "sim:0");
    info.insert("device code", QString::number(SimulatedAdapter::DEVICE_CODE));
    info.insert("firmware", QString::number(SimulatedAdapter::FIRMWARE_VERSION));
    QTest::newRow("info") << QStringList{"info"} << info;
    QTest::newRow("read") << QStringList{"read"} << stored;
    Fields json = stored;
    json.insert("modelCode", QString::number(MODEL_G29));
    json.insert("format", "shifter-read");
    json.insert("version", "1");
    QTest::newRow("read --json") << QStringList{"read", "--json"} << json;
    Fields infoJson = json;
    infoJson.insert("format", "shifter-info");
    infoJson.insert("adapter", "sim:0");
    infoJson.insert("deviceCode", QString::number(SimulatedAdapter::DEVICE_CODE));
    infoJson.insert("firmware", QString::number(SimulatedAdapter::FIRMWARE_VERSION));
    QTest::newRow("info --json") << QStringList{"info", "--json"} << infoJson;
}

void CliCommandsTest::infoAndReadShowWhatTheAdapterStores() {
    QFETCH(QStringList, arguments);
    QFETCH(Fields, shown);
    CliUnderTest cli;
    cli.adapter().setStored(StoredValues{.lines = {.gearUp = 720,
                                                   .gearDown = 280,
                                                   .left = 290,
                                                   .right = 710,
                                                   .seqUp = 620,
                                                   .seqDown = 380},
                                         .model = MODEL_G29});

    QCOMPARE(cli.run(arguments), 0);
    // Whole maps are compared, so a field too many fails just as a missing or wrong one does.
    QCOMPARE(arguments.contains("--json") ? fieldsInJson(cli.outText) : fieldsIn(cli.outText),
             shown);
}

void CliCommandsTest::deviceChoosesAmongSeveral_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("usedAdapter");  // -1: none
    QTest::addColumn<QString>("message");
    QTest::newRow("none chosen") << QStringList{"read"} << 1 << -1
                                 << "several adapters are connected; choose one with --device";
    QTest::newRow("the second") << QStringList{"--device", "sim:1", "read"} << 0 << 1 << "";
    QTest::newRow("option after the command")
        << QStringList{"read", "--device", "sim:0"} << 0 << 0 << "";
    QTest::newRow("one that is not there")
        << QStringList{"read", "--device", "sim:7"} << 2 << -1 << "no adapter at sim:7";
    QTest::newRow("by serial") << QStringList{"--serial", "SIM0001", "read"} << 0 << 1 << "";
    QTest::newRow("a serial that is not there") << QStringList{"read", "--serial", "SIM0007"} << 2
                                                << -1 << "no adapter with serial \"SIM0007\"";
}

void CliCommandsTest::deviceChoosesAmongSeveral() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, usedAdapter);
    QFETCH(QString, message);
    CliUnderTest cli(2);
    // The second adapter's gear-up is 810 and the first keeps its default 700, so the printed
    // value tells which of the two was read.
    StoredValues second;
    second.lines.gearUp = 810;
    cli.adapter(1).setStored(second);

    QCOMPARE(cli.run(arguments), exitCode);
    QVERIFY2(cli.errText.contains(message), qPrintable(cli.errText));
    if (exitCode != 0) {
        // The choice is shown with the adapters to choose from.
        QVERIFY(cli.errText.contains("sim:0") && cli.errText.contains("sim:1"));
    }
    // Only the chosen adapter may have received reports. With usedAdapter at -1 neither index
    // matches, so both must have received nothing.
    for (int index : {0, 1})
        QCOMPARE(cli.adapter(static_cast<std::size_t>(index)).received().empty(),
                 index != usedAdapter);
    if (usedAdapter >= 0)
        QVERIFY(cli.outText.contains(usedAdapter == 1 ? QRegularExpression("gear-up +810")
                                                      : QRegularExpression("gear-up +700")));
}

void CliCommandsTest::monitorPrintsEachReportThenClosesTheAdapter_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("everyLine");  // nothing before the first position report
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<int>("keepAlives");
    // Gear byte 4 is 3rd gear; button byte A 128 is button 1, 2 is button 5; button byte B 16
    // is the hat to the right.
    QTest::newRow("text, past the keep-alive") << QStringList{"monitor", "--seconds", "6"}
                                               << R"(^x=300 y=400 gear=3 buttons=1,5 hat=right$)"
                                               << "x=300 y=400 gear=3 buttons=1,5 hat=right" << 1;
    // Long enough for the connection's two read-backs (2.2 s), short of the first keep-alive.
    QTest::newRow("json")
        << QStringList{"monitor", "--json", "--seconds", "3"}
        << R"(^\{"buttons":\[1,5\],"format":"shifter-monitor","gear":3,"hat":"right",)"
           R"("version":1,"x":300,"y":400\}$)"
        << R"({"buttons":[1,5],"format":"shifter-monitor","gear":3,"hat":"right",)"
           R"("version":1,"x":300,"y":400})"
        << 0;
    // The time differs in each line, so no last line can be given; the empty text skips that
    // comparison and the pattern alone judges every line.
    QTest::newRow("text with time stamps")
        << QStringList{"monitor", "--timestamps", "--seconds", "3"}
        << R"(^\d+\.\d{3} x=300 y=400 gear=3 buttons=1,5 hat=right$)"
        << "" << 0;
}

void CliCommandsTest::monitorPrintsEachReportThenClosesTheAdapter() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, everyLine);
    QFETCH(QString, lastLine);
    QFETCH(int, keepAlives);
    CliUnderTest cli;
    cli.adapter().setStick(300, 400);
    cli.adapter().setGearAndButtons(4, 128 | 2, 16);
    // A report every 20 ms makes about fifty a second, so even the 3 s runs give far more than the
    // ten lines required below.
    cli.adapter().startPositionStream(20ms);

    QCOMPARE(cli.run(arguments), 0);
    cli.adapter().stopPositionStream();
    const QStringList lines = cli.outText.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() > 10, qPrintable(cli.outText));
    // filter keeps the lines that match, so equality with the full list means that every line
    // does. The count checked before it matters, as an empty list would also be equal to itself.
    QCOMPARE(lines.filter(QRegularExpression(everyLine)), lines);
    if (!lastLine.isEmpty()) QCOMPARE(lines.back(), lastLine);
    QCOMPARE(cli.hid.openHandleCount(), 0);
    QCOMPARE(cli.hid.liveHandleCount(), 0);
    const std::vector<ReceivedReport> received = cli.adapter().received();
    QCOMPARE(reportTexts(received).mid(0, 2), QStringList({IDENTITY, MAINTENANCE}));
    // What withoutKeepAlives takes away is the number of keep-alives: one in the 6 s run and none
    // in the 3 s runs.
    QCOMPARE(received.size() - withoutKeepAlives(received).size(),
             static_cast<std::size_t>(keepAlives));
}

void CliCommandsTest::monitorEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("on a stop request") << "stop" << 0 << "";
    QTest::newRow("when the adapter is unplugged") << "unplug" << 2 << "the adapter was unplugged";
    QTest::newRow("on a stop request after a silence")
        << "silent" << 0 << "the adapter sent no position reports for 0.5 s; still waiting\n";
    QTest::newRow("when reading fails")
        << "reads fail" << 2 << "reading from the adapter failed: Input/output error";
}

void CliCommandsTest::monitorEnds() {
    QFETCH(QString, how);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    CliUnderTest cli;
    StopRequest stop;
    cli.environment.stop = &stop;
    // In the silent case no position report is ever sent, so the monitor has to wait, say so, and
    // still react to a stop.
    if (how != "silent") cli.adapter().startPositionStream(20ms);
    // Again and again, once the monitor has printed: a stop requested before its loop runs is
    // not heard.
    QTimer ending;
    bool heardWhileRunning = false;
    QObject::connect(&ending, &QTimer::timeout, &stop, [&] {
        // The way of ending is applied only once the monitor is known to be running: five printed
        // lines, or in the silent case, where there are no lines, its message about waiting.
        if (how == "silent" ? !cli.errText.contains("still waiting") : cli.outText.count(u'\n') < 5)
            return;
        // This is read before the adapter is unplugged or the stop requested, as the monitor may
        // give up listening as soon as it ends.
        heardWhileRunning = stop.isHeard();
        if (how == "unplug") cli.adapter().unplug();
        if (how == "reads fail") cli.adapter().setReadsFail(true);
        if (how == "stop" || how == "silent") emit stop.requested();
    });
    // The timer fires while cli.run is still at work, because the monitor runs an event loop in
    // this same thread; the test needs no second thread.
    ending.start(50);

    QCOMPARE(cli.run({"monitor"}), exitCode);
    cli.adapter().stopPositionStream();
    QVERIFY2(cli.errText.contains(message), qPrintable(cli.errText));
    // Ctrl-C ends any other command as usual.
    QVERIFY(heardWhileRunning);
    QVERIFY(!stop.isHeard());
    QCOMPARE(cli.hid.openHandleCount(), 0);
    QCOMPARE(cli.hid.liveHandleCount(), 0);
}

// This main makes a QCoreApplication, which gives the timers an event loop without needing a
// display. The .moc file is included below because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(CliCommandsTest)
#include "cli_commands_test.moc"
