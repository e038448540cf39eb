// The recording file: written and read back, the documented example read, and bad documents
// refused with a reason that names what is wrong.

#include "guided/recording.h"

#include <QTemporaryDir>
#include <QtTest>

#include "result_text.h"
#include "shifter/shifter_models.h"

namespace {

using enum HeldPosition;

// Checks the JSON form of a Recording in both directions. Two tests fill a Recording in memory,
// write it with recordingJson to a file in a temporary directory and compare it with what
// readRecordingFile returns. The parsing tests start from this example text, as it stands or with
// one piece swapped by exampleWith, so that a refusal can be traced to the swapped piece. One last
// file holds no recording at all and must be stopped by its size. The tests share nothing but this
// constant and can run in any order.
const QByteArray EXAMPLE = R"({
    "format": "shifter-recording",
    "version": 1,
    "model": "G27",
    "positions": {
        "neutral": [[512, 530], [513, 529]],
        "1": [[300, 880], [302, 884]],
        "2": [[305, 160], [303, 158]],
        "R": [[760, 150]]
    }
})";

// The example with `from` replaced by `to`.
QByteArray exampleWith(const char* from, const QByteArray& to) {
    // QByteArray::replace swaps every occurrence, so `from` should stand once in EXAMPLE. If it is
    // absent, the document stays valid and refusesBadDocuments fails at its QVERIFY(!read).
    QByteArray changed = EXAMPLE;
    return changed.replace(from, to);
}

// The samples are compared list by list, so their order within a position counts.
bool sameRecording(const Recording& a, const Recording& b) {
    return a.model == b.model && a.samples == b.samples;
}

}  // namespace

class RecordingTest : public QObject {
    Q_OBJECT

private slots:
    void writesAndReadsBack();
    void readsTheDocumentedExample();
    void refusesBadDocuments_data();
    void refusesBadDocuments();
    void readsTheLargestRecording();
    void refusesAnOversizedFile();
};

void RecordingTest::writesAndReadsBack() {
    Recording recording;
    // A G25, because the recording holds a sequential position and such a position is refused for
    // a G27.
    recording.model = MODEL_G25;
    samplesOf(recording.samples, Neutral) = {{512, 530}, {513, 529}};
    // 0 and 1023 are the two ends of the range a coordinate may have, so both must survive the
    // trip.
    samplesOf(recording.samples, Gear3) = {{0, 1023}};
    samplesOf(recording.samples, SequentialDown) = {{500, 380}, {501, 379}, {499, 381}};
    const QByteArray json = recordingJson(recording);
    // Pins the layout as well as the values: a position takes one line, indented by eight spaces,
    // with its samples in the order they were added.
    QVERIFY2(json.contains("        \"neutral\": [[512, 530], [513, 529]],\n"), json.constData());
    // 1st gear has no samples, so its key is left out rather than written with an empty list.
    QVERIFY(!json.contains("\"1\""));

    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("run.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    // Closing flushes the buffered bytes; the reader opens the same path on its own and would
    // otherwise find the file incomplete.
    file.close();
    const Result<Recording> read = readRecordingFile(path);
    QVERIFY2(read, qPrintable(problemText(read)));
    QVERIFY(sameRecording(*read, recording));
}

void RecordingTest::readsTheDocumentedExample() {
    const Result<Recording> read = parseRecording(EXAMPLE);
    QVERIFY2(read, qPrintable(problemText(read)));
    QCOMPARE(read->model, MODEL_G27);
    QCOMPARE(samplesOf(read->samples, Gear1), (std::vector<HeldSample>{{300, 880}, {302, 884}}));
    QCOMPARE(samplesOf(read->samples, Reverse), (std::vector<HeldSample>{{760, 150}}));
    // The example has no key "6", and a position that is not mentioned reads as an empty list, not
    // as a problem.
    QVERIFY(samplesOf(read->samples, Gear6).empty());
    QCOMPARE(parseRecording(recordingJson(*read)).ok(), true);
}

void RecordingTest::refusesBadDocuments_data() {
    QTest::addColumn<QByteArray>("json");
    // A fragment that the reason has to contain, so a row fixes the telling part and leaves the
    // rest of the wording free.
    QTest::addColumn<QString>("problem");

    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << QStringLiteral("not JSON");
    QTest::newRow("a calibration file")
        << exampleWith("shifter-recording", "shifter-calibration")
        << QStringLiteral("format \"shifter-calibration\" is not a guided calibration's recording");
    QTest::newRow("newer version")
        << exampleWith("\"version\": 1", "\"version\": 2") << QStringLiteral("version 2 is newer");
    QTest::newRow("unknown field") << exampleWith("\"model\"", "\"extra\": 1, \"model\"")
                                   << QStringLiteral("unknown field \"extra\"");
    QTest::newRow("unknown model")
        << exampleWith("G27", "G28") << QStringLiteral("model \"G28\" is not one of");
    // Puts a second "1" in front of "R". The repeated key must be reported, not settled by quietly
    // keeping one of the two lists.
    QTest::newRow("key given twice")
        << exampleWith("\"R\"", "\"1\": [[1, 1]], \"R\"")
        << QStringLiteral("the key \"1\" in \"positions\" is given twice");
    QTest::newRow("unknown position")
        << exampleWith("\"R\"", "\"7\"") << QStringLiteral("unknown position \"7\"");
    // The key itself is a known one; it is refused because the example's model is still G27.
    QTest::newRow("sequential push on a G27")
        << exampleWith("\"R\"", "\"seq-up\"")
        << QStringLiteral("position \"seq-up\": a G27 has no sequential mode");
    QTest::newRow("samples not a list")
        << exampleWith("[[760, 150]]", "{}")
        << QStringLiteral("position \"R\": an object is not a list");
    // Samples are counted from 1 in the reasons, so the first pair of "R" is sample 1.
    QTest::newRow("sample not a pair")
        << exampleWith("[[760, 150]]", "[[760, 150, 1]]")
        << QStringLiteral("position \"R\", sample 1: a list is not an [x, y] pair");
    QTest::newRow("x beyond the plot")
        << exampleWith("[302, 884]", "[1024, 884]")
        << QStringLiteral("position \"1\", sample 2 x: 1024 is not an integer within 0..1023");
    QTest::newRow("negative y") << exampleWith("[302, 884]", "[302, -1]")
                                << QStringLiteral("sample 2 y: -1 is not an integer within");
    QTest::newRow("fraction") << exampleWith("[302, 884]", "[302.5, 884]")
                              << QStringLiteral("sample 2 x: 302.5 is not an integer");
    QTest::newRow("text coordinate") << exampleWith("[302, 884]", "[\"302\", 884]")
                                     << QStringLiteral("sample 2 x: \"302\" is not an integer");
    // One sample to begin with and MAX_RECORDED_SAMPLES more from the loop: 1 + 10000 = 10001, the
    // smallest count that is refused. The closing bracket is added where the row is built.
    QByteArray tooMany = "[[1, 1]";
    for (std::size_t i = 0; i < MAX_RECORDED_SAMPLES; ++i) tooMany += ",[1, 1]";
    QTest::newRow("too many samples")
        << exampleWith("[[760, 150]]", tooMany + "]")
        << QStringLiteral("position \"R\": 10001 samples are more than 10000");
}

void RecordingTest::refusesBadDocuments() {
    QFETCH(QByteArray, json);
    QFETCH(QString, problem);
    const Result<Recording> read = parseRecording(json);
    QVERIFY(!read);
    QVERIFY2(problemText(read).contains(problem), qPrintable(problemText(read)));
}

// Every position at its most samples, each at the widest: the file limit leaves room for it.
void RecordingTest::readsTheLargestRecording() {
    Recording recording;
    // The loop below also fills the sequential positions, which a G27 recording may not have.
    recording.model = MODEL_G25;
    for (std::vector<HeldSample>& samples : recording.samples)
        samples.assign(MAX_RECORDED_SAMPLES, HeldSample{1023, 1023});
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("largest.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(recordingJson(recording));
    file.close();
    const Result<Recording> read = readRecordingFile(path);
    QVERIFY2(read, qPrintable(problemText(read)));
    QVERIFY(sameRecording(*read, recording));
}

void RecordingTest::refusesAnOversizedFile() {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("big.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 3 MiB of blanks is no JSON either, so the check on the reason matters: it shows that the
    // size was the ground for refusal, not the content.
    file.write(QByteArray(3 * 1024 * 1024, ' '));
    file.close();
    const Result<Recording> read = readRecordingFile(path);
    QVERIFY(!read);
    QVERIFY2(
        problemText(read).contains(QStringLiteral("larger than a guided calibration's recording")),
        qPrintable(problemText(read)));
}

// No test here opens a window, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(RecordingTest)
#include "recording_test.moc"
