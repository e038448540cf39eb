// The guided calibration in the window, driven through its button, its panel's buttons and keys
// against the simulated adapter, whose stick the test holds in each position the panel asks for:
// whole runs that leave the adapter holding the suggested lines of the samples taken, and the ways
// a run ends with the adapter holding what it held before (Cancel, Esc, a refusal, a capture that
// stops, a write that fails and is restored). The same recording gives the same lines here and in
// shifterctl calibrate; the live view keeps drawing; the lines cannot be dragged meanwhile; the
// panel's texts exist in both languages.

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>
#include <optional>

#include "cli_under_test.h"
#include "diagnostic_capture.h"
#include "guided_window/guided_panel.h"
#include "held_stick.h"
#include "line_positions_shown.h"
#include "plot/marker.h"
#include "plot/sample_clusters.h"
#include "plot/suggested_lines.h"
#include "plot_mouse.h"
#include "session/calibration_file.h"
#include "shifter/shifter_models.h"
#include "window_under_test.h"

using namespace std::chrono_literals;
using Stage = GuidedCalibration::Stage;

Q_DECLARE_METATYPE(Recording)

namespace {

// Short enough for a test, long enough that a resting stick is seen to rest.
constexpr SettlingRule QUICK_SETTLING{10, 150ms, 250ms, 5000ms};
constexpr int SILENCE_LIMIT_MS = 500;
// A whole capture at the quick rule takes a few seconds; a write and its read-backs two.
constexpr int CAPTURE_TIMEOUT_MS = 30'000;
constexpr int WRITE_TIMEOUT_MS = 10'000;

StoredValues storedForModel(std::uint8_t model) {
    StoredValues stored;
    stored.model = model;
    return stored;
}

// The real window over a simulated adapter whose stick goes where the panel asks, with short
// settling rules and a state folder of the test's own.
struct GuidedWindow {
    explicit GuidedWindow(std::uint8_t model = MODEL_G27) : before(storedForModel(model)) {
        adapter().setStored(before);
        stick.attachTo(adapter());
        adapter().startPositionStream(10ms);
        flow().setSettings({QUICK_SETTLING, SILENCE_LIMIT_MS, {{}, "test", stateFolder.path()}});
        QObject::connect(&flow(), &GuidedCalibration::positionAsked, &flow(),
                         [this](HeldPosition position) { stick.hold(position); });
    }

    SimulatedAdapter& adapter() { return test.adapter(); }
    MyWidget& window() { return *test.window; }
    GuidedPanel& panel() { return *test.window->guidedPanel; }
    GuidedCalibration& flow() { return panel().flow(); }

    // Shown and active, so that its keys reach the panel.
    [[nodiscard]] bool show() {
        window().resize(1600, 1000);
        window().show();
        window().activateWindow();
        return QTest::qWaitForWindowActive(&window());
    }

    // The snapshots kept before the writes.
    QStringList snapshots() const {
        return QDir(stateFolder.path()).entryList({"*-before-*.json"}, QDir::Files, QDir::Name);
    }

    // What the suggestion of the samples taken is, against what the adapter held before.
    Suggestion suggestionOfSamplesTaken() {
        return suggestLines({flow().recording().samples, flow().recording().model, before.lines});
    }

    QTemporaryDir stateFolder;
    WindowUnderTest test;
    HeldStick stick;
    StoredValues before;
};

void click(QPushButton* button) {
    QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->text()));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Waits until the panel asks for `position`.
[[nodiscard]] bool waitUntilAsked(GuidedCalibration& flow, HeldPosition position) {
    return QTest::qWaitFor(
        [&] {
            return flow.stage() == Stage::Capturing &&
                   flow.asked()[flow.askedIndex()]->position == position;
        },
        CAPTURE_TIMEOUT_MS);
}

// Every sample of each position taken lies where the stick was held there.
QString samplesAwayFromTheStick(const Recording& recording) {
    QStringList away;
    for (const HeldPositionDefinition& definition : HELD_POSITIONS) {
        const ScriptedStick::Point point = restingPointOf(definition.position);
        for (const HeldSample& sample : samplesOf(recording.samples, definition.position))
            if (qAbs(sample.x - point.x) > 3 || qAbs(sample.y - point.y) > 3) {
                away << QLatin1String(definition.key);
                break;
            }
    }
    return away.join(u' ');
}

// Where the dashed lines stand on the plot, as "name value", one per line shown.
QStringList dashedLines(const GuidedPanel& panel) {
    QStringList shown;
    for (const LineDefinition& line : LINE_DEFINITIONS)
        if (const std::optional<double> at = panel.suggestedLines().shownAt(line.line))
            shown << QStringLiteral("%1 %2").arg(QLatin1String(line.name)).arg(*at);
    return shown;
}

// The same for lines that the plot shows for a shifter of `model`: the sequential lines only
// for one with a sequential mode.
QStringList shownOnThePlot(const LinePositions& lines, std::uint8_t model) {
    QStringList shown;
    for (const LineDefinition& line : LINE_DEFINITIONS)
        if (findShifterModel(model)->hasSequentialLines ||
            (line.line != Line::SeqUp && line.line != Line::SeqDown))
            shown << QStringLiteral("%1 %2").arg(QLatin1String(line.name)).arg(lines[line.line]);
    return shown;
}

QStringList writesOf(SimulatedAdapter& adapter) {
    return writesIn(adapter.received());
}

}  // namespace

class WindowGuidedTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aWholeRunLeavesTheAdapterHoldingTheSuggestedLines_data();
    void aWholeRunLeavesTheAdapterHoldingTheSuggestedLines();
    void cancelHalfwayWritesNothing_data();
    void cancelHalfwayWritesNothing();
    void aRefusalNamesTheGearsAndOffersNoWayToApply_data();
    void aRefusalNamesTheGearsAndOffersNoWayToApply();
    void aCaptureThatStopsWritesNothing_data();
    void aCaptureThatStopsWritesNothing();
    void aSecondProgramHoldingTheAdapterIsNamed();
    void openedAtStartItAsksOnceTheModelIsKnown();
    void aStickLeftWhereItWasIsTakenWhenTheUserSaysSo();
    void aFailedWriteIsUndoneByRestorePrevious_data();
    void aFailedWriteIsUndoneByRestorePrevious();
    void aRecordingGivesTheLinesShifterctlGives_data();
    void aRecordingGivesTheLinesShifterctlGives();
    void aSavedRecordingIsTheSamplesTaken();
    void theLiveViewKeepsDrawingDuringTheCapture();
    void theLinesCannotBeDraggedWhileThePanelIsOpen();
    void thePanelsTextsExistInBothLanguages();
    void thePanelSwitchesLanguageWithTheWindow();

private:
    std::optional<DiagnosticCapture> diagnostics_;  // the echo of every report
    std::optional<QTemporaryDir> folder_;
};

void WindowGuidedTest::init() {
    diagnostics_.emplace();
    folder_.emplace();
    QVERIFY(folder_->isValid());
}

void WindowGuidedTest::cleanup() {
    folder_.reset();
    diagnostics_.reset();
}

void WindowGuidedTest::aWholeRunLeavesTheAdapterHoldingTheSuggestedLines_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("skipReverse");  // with Enter

    QTest::newRow("G27") << int(MODEL_G27) << false;
    QTest::newRow("G25 with its pushes") << int(MODEL_G25) << false;
    QTest::newRow("G27, reverse skipped with Enter") << int(MODEL_G27) << true;
}

void WindowGuidedTest::aWholeRunLeavesTheAdapterHoldingTheSuggestedLines() {
    QFETCH(int, model);
    QFETCH(bool, skipReverse);
    const auto code = static_cast<std::uint8_t>(model);
    GuidedWindow guided(code);
    QVERIFY(guided.show());
    QVERIFY(guided.test.connectAndSettle());

    click(guided.window().buttonGuided);
    QVERIFY(guided.panel().isVisible());
    if (skipReverse) {
        QVERIFY(waitUntilAsked(guided.flow(), HeldPosition::Reverse));
        guided.stick.jam();  // the shifter has no reverse: the stick stays in 6th
        QTest::keyClick(&guided.window(), Qt::Key_Return);
    }
    QTRY_COMPARE_WITH_TIMEOUT(guided.flow().stage(), Stage::Suggested, CAPTURE_TIMEOUT_MS);

    // Every position of the model was taken where the stick was held, but a skipped reverse.
    const Recording& taken = guided.flow().recording();
    QCOMPARE(taken.model, code);
    for (const HeldPositionDefinition& position : HELD_POSITIONS) {
        const bool asked = findShifterModel(code)->hasSequentialLines || !position.sequential;
        const bool skipped = skipReverse && position.position == HeldPosition::Reverse;
        QVERIFY2(samplesOf(taken.samples, position.position).empty() != (asked && !skipped),
                 position.key);
    }
    QCOMPARE(samplesAwayFromTheStick(taken), QString());
    QCOMPARE(guided.panel().clusters().count(),
             static_cast<int>(guided.flow().asked().size()) - (skipReverse ? 1 : 0));
    // The suggestion of those samples, dashed on the plot beside the stored lines (the
    // sequential ones only for a shifter that has them).
    const Suggestion expected = guided.suggestionOfSamplesTaken();
    QVERIFY(expected.refusals.empty());
    QCOMPARE(dashedLines(guided.panel()), shownOnThePlot(expected.lines, code));
    QVERIFY2(guided.panel().smallest->text().contains(QString::number(*expected.smallestMargin())),
             qPrintable(guided.panel().smallest->text()));
    QCOMPARE(writesOf(guided.adapter()), QStringList());

    click(guided.panel().buttonApply);
    QTRY_COMPARE_WITH_TIMEOUT(guided.flow().stage(), Stage::Written, WRITE_TIMEOUT_MS);
    QCOMPARE(guided.adapter().stored().lines, expected.lines);
    QCOMPARE(guided.adapter().stored().model, code);
    const std::vector<ReceivedReport> received = guided.adapter().received();
    QCOMPARE(writesIn(received).size(), 4);
    QCOMPARE(writesTooEarly(received), QStringList());
    // What the adapter held before, kept first.
    const QStringList snapshots = guided.snapshots();
    QCOMPARE(snapshots.size(), 1);
    const Result<Calibration> kept =
        readCalibrationFile(QDir(guided.stateFolder.path()).filePath(snapshots.front()));
    QVERIFY(kept);
    QCOMPARE(kept->lines, guided.before.lines);
    // The plot shows the adapter's values at the live view's next ticks.
    QTRY_VERIFY((guided.window().DVPupdate_plot_data(),
                 positionsShown(guided.window().lines) == expected.lines));
}

void WindowGuidedTest::cancelHalfwayWritesNothing_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Esc") << true;
}

void WindowGuidedTest::cancelHalfwayWritesNothing() {
    QFETCH(bool, escape);
    GuidedWindow guided;
    QVERIFY(guided.show());
    QVERIFY(guided.test.connectAndSettle());

    click(guided.window().buttonGuided);
    QVERIFY(waitUntilAsked(guided.flow(), HeldPosition::Gear3));
    if (escape)
        QTest::keyClick(&guided.window(), Qt::Key_Escape);
    else
        click(guided.panel().buttonCancel);

    QCOMPARE(guided.flow().stage(), Stage::Closed);
    QVERIFY(!guided.panel().isVisible());
    QCOMPARE(guided.panel().clusters().count(), 0);
    // Reports still come, and nothing is asked of them any more.
    QTest::qWait(2 *
                 static_cast<int>((QUICK_SETTLING.settleTime + QUICK_SETTLING.takeTime).count()));
    QCOMPARE(guided.flow().stage(), Stage::Closed);
    QCOMPARE(guided.adapter().stored(), guided.before);
    QCOMPARE(writesOf(guided.adapter()), QStringList());
    QCOMPARE(guided.snapshots(), QStringList());
}

void WindowGuidedTest::aRefusalNamesTheGearsAndOffersNoWayToApply_data() {
    QTest::addColumn<int>("worn");         // a HeldPosition
    QTest::addColumn<int>("wornBy");       // units to the right
    QTest::addColumn<QString>("refusal");  // in English
    // 4th almost as far right as 6th: the middle and right columns overlap.
    const int nearSixth =
        static_cast<int>(ScriptedStick::restingPoint(6).x - ScriptedStick::restingPoint(4).x) - 4;
    QTest::newRow("overlapping columns")
        << int(HeldPosition::Gear4) << nearSixth
        << "No suggestion for right: columns overlap: 4th, 5th, 6th\n";
    // 1st right of 3rd: wired the wrong way round.
    const int rightOfThird =
        static_cast<int>(ScriptedStick::restingPoint(5).x - ScriptedStick::restingPoint(1).x);
    QTest::newRow("out of an H pattern's order")
        << int(HeldPosition::Gear1) << rightOfThird
        << "No suggestion for left: not in an H pattern's order: 1st, 3rd, 4th\n";
}

void WindowGuidedTest::aRefusalNamesTheGearsAndOffersNoWayToApply() {
    QFETCH(int, worn);
    QFETCH(int, wornBy);
    QFETCH(QString, refusal);
    GuidedWindow guided;
    QVERIFY(guided.show());
    QVERIFY(guided.test.connectAndSettle());
    guided.window().languageENG();
    guided.stick.wear(static_cast<HeldPosition>(worn), wornBy);

    click(guided.window().buttonGuided);
    QTRY_COMPARE_WITH_TIMEOUT(guided.flow().stage(), Stage::Suggested, CAPTURE_TIMEOUT_MS);
    const QString refusals = guided.panel().refusals->text();
    QVERIFY2(refusals.startsWith(refusal), qPrintable(refusals));
    QVERIFY2(refusals.endsWith("\nNothing can be written."), qPrintable(refusals));
    QVERIFY(!guided.panel().buttonApply->isEnabled());
    guided.flow().apply();  // even if asked

    QTest::qWait(500);
    QCOMPARE(guided.flow().stage(), Stage::Suggested);
    QCOMPARE(guided.adapter().stored(), guided.before);
    QCOMPARE(writesOf(guided.adapter()), QStringList());
    QCOMPARE(guided.snapshots(), QStringList());
}

void WindowGuidedTest::aCaptureThatStopsWritesNothing_data() {
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<int>("at");  // the HeldPosition asked for when the trouble comes
    QTest::addColumn<QString>("message");
    const int first = int(HeldPosition::Gear1);
    QTest::newRow("unplugged") << "unplug" << first
                               << "The adapter was unplugged; nothing was written.";
    QTest::newRow("no position reports")
        << "silent" << first
        << "The adapter sent no position reports for 0.5 s; nothing was written.";
    QTest::newRow("a stick that never settles")
        << "wandering" << first
        << "The stick did not settle in 1st within 1 s; nothing was written.";
    QTest::newRow("a stick left in neutral")
        << "untouched" << int(HeldPosition::Neutral)
        << "The stick stayed in neutral for 1 s instead of going to 1st; nothing was written.";
}

void WindowGuidedTest::aCaptureThatStopsWritesNothing() {
    QFETCH(QString, trouble);
    QFETCH(int, at);
    QFETCH(QString, message);
    GuidedWindow guided;
    GuidedSettings settings = guided.flow().settings();
    settings.settling.timeout = 1s;
    guided.flow().setSettings(settings);
    QVERIFY(guided.show());
    QVERIFY(guided.test.connectAndSettle());
    guided.window().languageENG();

    click(guided.window().buttonGuided);
    QVERIFY(waitUntilAsked(guided.flow(), static_cast<HeldPosition>(at)));
    if (trouble == "unplug") guided.adapter().unplug();
    if (trouble == "silent") guided.adapter().stopPositionStream();
    if (trouble == "wandering") guided.stick.wander();
    if (trouble == "untouched") guided.stick.jam();

    QTRY_COMPARE_WITH_TIMEOUT(guided.flow().stage(), Stage::Stopped, CAPTURE_TIMEOUT_MS);
    QCOMPARE(guided.panel().message->text(), message);
    QVERIFY(!guided.panel().buttonApply->isVisible());
    QCOMPARE(guided.panel().clusters().count(), 1);  // neutral's
    QCOMPARE(guided.adapter().stored(), guided.before);
    QCOMPARE(writesOf(guided.adapter()), QStringList());
    QCOMPARE(guided.snapshots(), QStringList());
}

// The window cannot connect while another program holds the adapter; the panel says who.
void WindowGuidedTest::aSecondProgramHoldingTheAdapterIsNamed() {
    GuidedWindow guided;
    QVERIFY(guided.show());
    guided.adapter().setOpenFails(true, "in use by shifterctl, pid 1234");
    guided.window().commonCheckConnection();
    guided.window().languageENG();

    click(guided.window().buttonGuided);
    QCOMPARE(guided.flow().stage(), Stage::Stopped);
    const QString shown = guided.panel().message->text();
    QVERIFY2(shown.startsWith("No adapter is connected.\n"), qPrintable(shown));
    QVERIFY2(shown.contains("in use by shifterctl, pid 1234"), qPrintable(shown));
}

// --guided: the panel opens at the first model reply of the connection, and only then.
void WindowGuidedTest::openedAtStartItAsksOnceTheModelIsKnown() {
    GuidedWindow guided(MODEL_G25);
    QVERIFY(guided.show());
    guided.panel().openOnceTheModelIsKnown();
    QVERIFY(!guided.panel().isVisible());

    QVERIFY(guided.test.connectAndSettle());
    QVERIFY(guided.panel().isVisible());
    QCOMPARE(guided.flow().stage(), Stage::Capturing);
    QCOMPARE(guided.flow().asked().size(), HELD_POSITIONS.size());  // a G25's, with its pushes

    click(guided.panel().buttonCancel);
    click(guided.window().button1DVP);  // the read-back ends with the model
    QTRY_VERIFY(!guided.window().link->isBusy());
    QTest::qWait(100);
    QCOMPARE(guided.flow().stage(), Stage::Closed);
}

void WindowGuidedTest::aStickLeftWhereItWasIsTakenWhenTheUserSaysSo() {
    GuidedWindow guided;
    QVERIFY(guided.show());
    QVERIFY(guided.test.connectAndSettle());

    click(guided.window().buttonGuided);
    QVERIFY(waitUntilAsked(guided.flow(), HeldPosition::Neutral));
    guided.stick.jam();
    QVERIFY(waitUntilAsked(guided.flow(), HeldPosition::Gear1));
    QTRY_VERIFY(guided.panel().buttonHere->isVisible());
    QTest::qWait(static_cast<int>((QUICK_SETTLING.settleTime + QUICK_SETTLING.takeTime).count()));
    QCOMPARE(guided.flow().askedIndex(), std::size_t(1));

    click(guided.panel().buttonHere);
    QVERIFY(waitUntilAsked(guided.flow(), HeldPosition::Gear2));
    const ScriptedStick::Point neutral = restingPointOf(HeldPosition::Neutral);
    for (const HeldSample& sample :
         samplesOf(guided.flow().recording().samples, HeldPosition::Gear1))
        QVERIFY(qAbs(sample.x - neutral.x) <= 3 && qAbs(sample.y - neutral.y) <= 3);
    QVERIFY(!samplesOf(guided.flow().recording().samples, HeldPosition::Gear1).empty());
}

void WindowGuidedTest::aFailedWriteIsUndoneByRestorePrevious_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("report");  // a line of what the panel says
    QTest::newRow("verification fails")
        << "ignored"
        << "verification failed: the adapter does not hold what was written";
    QTest::newRow("the third report fails") << "third"
                                            << "did not reach the adapter: left 400";
}

void WindowGuidedTest::aFailedWriteIsUndoneByRestorePrevious() {
    QFETCH(QString, fault);
    QFETCH(QString, report);
    GuidedWindow guided;
    QVERIFY(guided.show());
    QVERIFY(guided.test.connectAndSettle());
    guided.window().languageENG();
    click(guided.window().buttonGuided);
    QTRY_COMPARE_WITH_TIMEOUT(guided.flow().stage(), Stage::Suggested, CAPTURE_TIMEOUT_MS);
    QCOMPARE(guided.flow().suggestion().lines.left, 400);
    if (fault == "ignored") guided.adapter().setWritesIgnored(true);
    if (fault == "third")
        guided.adapter().setSendFails(
            [](const protocol::OutputReport& bytes) { return bytes[1] == protocol::CMD_X_LINE_1; });

    click(guided.panel().buttonApply);
    QTRY_COMPARE_WITH_TIMEOUT(guided.flow().stage(), Stage::WriteFailed, WRITE_TIMEOUT_MS);
    const QString shown = guided.panel().message->text();
    QVERIFY2(shown.startsWith("The write failed:\n"), qPrintable(shown));
    QVERIFY2(shown.contains(report), qPrintable(shown));
    QCOMPARE(guided.snapshots().size(), 1);

    guided.adapter().setWritesIgnored(false);
    guided.adapter().setSendFails({});
    click(guided.panel().buttonRestore);
    QTRY_COMPARE_WITH_TIMEOUT(guided.flow().stage(), Stage::Written, WRITE_TIMEOUT_MS);
    QCOMPARE(guided.panel().message->text(),
             "Restored the values from before the write and verified them.");
    QCOMPARE(guided.adapter().stored().lines, guided.before.lines);
    QCOMPARE(guided.adapter().stored().model, guided.before.model);
}

void WindowGuidedTest::aRecordingGivesTheLinesShifterctlGives_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("with the adapter's lines") << true;
    QTest::newRow("without an adapter") << false;
}

// The window opens the recording through its panel; shifterctl reviews it with the same adapter
// values (or none). Both keep the sequential lines the same way.
void WindowGuidedTest::aRecordingGivesTheLinesShifterctlGives() {
    QFETCH(bool, connected);
    const QString path = folder_->filePath("recording.json");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(recordingJson(restingRecording(MODEL_G27, false)));
    }
    CliUnderTest cli;
    if (!connected) cli.adapter().unplug();
    QStringList arguments{"calibrate", "--from", path, "--json"};
    if (!connected) arguments << "--dry-run";
    const int code = cli.run(arguments);
    QCOMPARE(code, connected ? 1 : 0);  // asked to write, the input ended: nothing written
    const QJsonObject printed = QJsonDocument::fromJson(cli.outText.toUtf8()).object();
    const QJsonObject lines = printed["lines"].toObject();
    QCOMPARE(lines.size(), 6);

    GuidedWindow guided;
    QVERIFY(guided.show());
    if (connected) QVERIFY(guided.test.connectAndSettle());
    guided.panel().chooseFile = [&](bool saving) { return saving ? QString() : path; };
    click(guided.window().buttonGuided);
    click(guided.panel().buttonOpen);
    QCOMPARE(guided.flow().stage(), Stage::Suggested);
    LinePositions printedLines;
    for (const LineDefinition& line : LINE_DEFINITIONS)
        printedLines[line.line] =
            static_cast<std::uint16_t>(lines[QLatin1String(line.name)].toInt(-1));
    QCOMPARE(guided.flow().suggestion().lines, printedLines);
    QCOMPARE(dashedLines(guided.panel()), shownOnThePlot(printedLines, MODEL_G27));
    QCOMPARE(guided.panel().buttonApply->isEnabled(), connected);
}

// What Save recording keeps is what the capture took, in the format shifterctl reads.
void WindowGuidedTest::aSavedRecordingIsTheSamplesTaken() {
    GuidedWindow guided;
    QVERIFY(guided.show());
    QVERIFY(guided.test.connectAndSettle());
    const QString path = folder_->filePath("kept.json");
    guided.panel().chooseFile = [&](bool saving) { return saving ? path : QString(); };
    click(guided.window().buttonGuided);
    QTRY_COMPARE_WITH_TIMEOUT(guided.flow().stage(), Stage::Suggested, CAPTURE_TIMEOUT_MS);

    click(guided.panel().buttonSave);
    const Result<Recording> kept = readRecordingFile(path);
    QVERIFY(kept);
    QCOMPARE(kept->model, guided.flow().recording().model);
    QVERIFY(kept->samples == guided.flow().recording().samples);
}

// The plot's live view runs on its own timer, fed by the same reports as the capture.
void WindowGuidedTest::theLiveViewKeepsDrawingDuringTheCapture() {
    GuidedWindow guided;
    QVERIFY(guided.show());
    QVERIFY(guided.test.connectAndSettle());
    std::vector<QPointF> markedWhileCapturing;
    QObject::connect(guided.window().timer, &QTimer::timeout, &guided.flow(), [&] {
        if (guided.flow().stage() == Stage::Capturing)
            markedWhileCapturing.push_back(guided.window().scatter->position());
    });
    guided.window().timer->start();

    click(guided.window().buttonGuided);
    QTRY_COMPARE_WITH_TIMEOUT(guided.flow().stage(), Stage::Suggested, CAPTURE_TIMEOUT_MS);
    // The marker stood at every position while it was asked for.
    for (const HeldPositionDefinition* position : guided.flow().asked()) {
        const ScriptedStick::Point point = restingPointOf(position->position);
        QVERIFY2(std::ranges::any_of(markedWhileCapturing,
                                     [&](QPointF marked) {
                                         return qAbs(marked.x() - point.x) <= 3 &&
                                                qAbs(marked.y() - point.y) <= 3;
                                     }),
                 position->key);
    }
    QVERIFY(guided.window().positionHistory.size() >= markedWhileCapturing.size());
}

void WindowGuidedTest::theLinesCannotBeDraggedWhileThePanelIsOpen() {
    GuidedWindow guided;
    QVERIFY(guided.show());
    LimitLine* left = guided.window().lines[Line::Left];
    PlotArea& plot = *guided.window().graphWidget;
    const auto drag = [&] {
        QTest::qWait(50);  // the layout of the panel shown or hidden
        plot.replot();
        const QPoint from = pixelOn(plot, left, 500);
        const QPoint to = from + QPoint(40, 0);
        press(&plot, from);
        moveMouse(&plot, to, Qt::LeftButton);
        release(&plot, to);
    };

    click(guided.window().buttonGuided);  // not connected: the panel opens and says so
    QVERIFY(guided.panel().isVisible());
    const double before = left->position();
    drag();
    QCOMPARE(left->position(), before);

    click(guided.panel().buttonCancel);
    drag();
    QVERIFY(left->position() > before);
}

// Every text in both languages, with the same arguments in each.
void WindowGuidedTest::thePanelsTextsExistInBothLanguages() {
    const QRegularExpression argument(QStringLiteral("%[1-9]"));
    const auto arguments = [&](const QString& text) {
        QStringList found;
        for (const QRegularExpressionMatch& match : argument.globalMatch(text))
            found << match.captured();
        found.sort();
        return found;
    };
    for (const GuidedTextKey& key : guidedTextKeys()) {
        const QString polish = QString::fromUtf8(key.polish);
        const QString english = QString::fromUtf8(key.english);
        QVERIFY2(!polish.isEmpty() && !english.isEmpty() && polish != english, key.english);
        QCOMPARE(arguments(polish), arguments(english));
    }
    const GuidedTexts polish = GuidedTexts::polish();
    const GuidedTexts english = GuidedTexts::english();
    const auto compareLists = [&](const auto& polishList, const auto& englishList) {
        for (std::size_t i = 0; i < polishList.size(); ++i) {
            QVERIFY2(!polishList[i].isEmpty() && !englishList[i].isEmpty(),
                     qPrintable(englishList[i]));
            QCOMPARE(arguments(polishList[i]), arguments(englishList[i]));
        }
    };
    compareLists(polish.str_guided_instructions, english.str_guided_instructions);
    compareLists(polish.str_guided_positions, english.str_guided_positions);
    compareLists(polish.str_guided_lines, english.str_guided_lines);
    compareLists(polish.str_guided_refusals, english.str_guided_refusals);
    QCOMPARE(english.str_guided_instructions[std::size_t(HeldPosition::Gear3)],
             "Put the stick in 3rd gear and hold it there");
}

void WindowGuidedTest::thePanelSwitchesLanguageWithTheWindow() {
    GuidedWindow guided;
    QVERIFY(guided.show());
    click(guided.window().buttonGuided);
    const GuidedPanel& panel = guided.panel();
    QCOMPARE(guided.window().buttonGuided->text(), "Kalibracja z prowadzeniem");
    QCOMPARE(panel.title(), "Kalibracja z prowadzeniem");
    QCOMPARE(panel.buttonCancel->text(), "Anuluj (Esc)");
    QCOMPARE(panel.message->text(), "Urządzenie nie jest podłączone.");

    click(guided.window().buttonENG);
    QCOMPARE(guided.window().buttonGuided->text(), "Guided calibration");
    QCOMPARE(panel.title(), "Guided calibration");
    QCOMPARE(panel.buttonCancel->text(), "Cancel (Esc)");
    QCOMPARE(panel.buttonOpen->text(), "Open recording");
    QCOMPARE(panel.message->text(), "No adapter is connected.");

    click(guided.window().buttonPOL);
    QCOMPARE(panel.buttonCancel->text(), "Anuluj (Esc)");
    QCOMPARE(panel.message->text(), "Urządzenie nie jest podłączone.");
}

QTEST_MAIN(WindowGuidedTest)
#include "window_guided_test.moc"
