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
#include "guided/suggestion.h"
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

    const QStringList record{"calibrate", "--record", "REC"};
    QTest::newRow("G27, --yes") << int(MODEL_G27) << record + QStringList{"--yes"} << false
                                << QString() << 0 << true;
    QTest::newRow("G27, answered yes") << int(MODEL_G27) << record << false << "y" << 0 << true;
    QTest::newRow("G27, answered no") << int(MODEL_G27) << record << false << "n" << 0 << false;
    QTest::newRow("G27, the input ended")
        << int(MODEL_G27) << record << false << "<end>" << 1 << false;
    QTest::newRow("G25 with its pushes, --yes")
        << int(MODEL_G25) << record + QStringList{"--yes"} << false << QString() << 0 << true;
    QTest::newRow("G29 from a recording, --yes")
        << int(MODEL_G29) << QStringList{"calibrate", "--from", "REC", "--yes"} << true << QString()
        << 0 << true;
}

void CliCalibrateTest::aGuidedRunLeavesTheAdapterHoldingTheSuggestedLines() {
    QFETCH(int, model);
    QFETCH(QStringList, arguments);
    QFETCH(bool, recorded);
    QFETCH(QString, answer);
    QFETCH(int, exitCode);
    QFETCH(bool, writes);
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
    const Suggestion expected =
        suggestLines({kept->samples, kept->model, before.lines, DEFAULT_ENGAGE_FRACTION});
    QVERIFY(expected.refusals.empty());
    QVERIFY2(cli.outText.contains(QString::number(expected.lines.right)), qPrintable(cli.outText));
    QCOMPARE(cli.adapter().stored().lines, writes ? expected.lines : before.lines);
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

    const Recording clean = restingRecording(MODEL_G27, false);
    QTest::newRow("table") << clean << false << 0;
    QTest::newRow("JSON") << clean << true << 0;
    // 4th almost as far right as 6th: the middle and right columns overlap.
    const int wornBy =
        static_cast<int>(ScriptedStick::restingPoint(6).x - ScriptedStick::restingPoint(4).x) - 4;
    Recording worn = clean;
    for (HeldSample& sample : samplesOf(worn.samples, HeldPosition::Gear4)) sample.x += wornBy;
    QTest::newRow("overlapping columns, JSON") << worn << true << 4;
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
    const QString path = folder_->filePath("recording.json");
    QVERIFY(writeFile(path, recordingJson(recording)));
    CliUnderTest cli;
    cli.adapter().unplug();
    QStringList arguments{"calibrate", "--from", path, "--dry-run"};
    if (json) arguments << "--json";

    QCOMPARE(cli.run(arguments), exitCode);
    QCOMPARE(cli.hid.enumerationCount(), 0);
    const Suggestion expected =
        suggestLines({recording.samples, recording.model, std::nullopt, DEFAULT_ENGAGE_FRACTION});
    if (!json) {
        // Without an adapter, nothing is stored; every line is suggested.
        QVERIFY2(cli.outText.contains(
                     QStringLiteral("seq-down   -       %1\n").arg(expected.lines.seqDown)),
                 qPrintable(cli.outText));
        QVERIFY(cli.outText.contains(
            QStringLiteral("Smallest margin: %1 (").arg(*expected.smallestMargin())));
        return;
    }
    const QJsonObject result = QJsonDocument::fromJson(cli.outText.toUtf8()).object();
    QCOMPARE(result["format"].toString(), "shifter-calibrate-result");
    QCOMPARE(result["version"].toInt(), 1);
    if (exitCode == 0) {
        QCOMPARE(result["lines"].toObject()["right"].toInt(), expected.lines.right);
        QCOMPARE(result["lines"].toObject().size(), 6);
        QCOMPARE(result["smallestMargin"].toInt(), *expected.smallestMargin());
        QCOMPARE(result["margins"].toObject()["3"].toObject().keys(),
                 QStringList({"gear-up", "left", "right"}));
        return;
    }
    QVERIFY2(result["error"].toString().contains("columns overlap"), qPrintable(cli.outText));
    const QJsonArray gears = result["gears"].toArray();
    QVERIFY2(gears.contains("4") && gears.contains("6"), qPrintable(cli.outText));
    QVERIFY(cli.errText.contains("nothing was written"));
}

QTEST_GUILESS_MAIN(CliCalibrateTest)
#include "cli_calibrate_test.moc"
