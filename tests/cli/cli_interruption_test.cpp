// shifterctl's writes as transactions, run as a process of its own over the simulated adapter
// and sent real signals: the first Ctrl-C, SIGTERM or SIGHUP lets the write and its verification
// finish, as does a reader of its output that goes away; a second signal ends the program at once
// with what reached the adapter and the way back, also kept beside the snapshot; a write that
// blocks for long but succeeds is no failure; monitor hears Ctrl-C while a write blocks, and ends
// quietly when its reader goes. And what only a whole process shows of calibrate: its table is
// out before it asks.

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "guided/recording.h"
#include "held_stick.h"
#include "report_text.h"
#include "result_text.h"
#include "session/atomic_file.h"
#include "session/calibration_file.h"
#include "session/interruption.h"
#include "session/write_plan.h"

namespace {

const LinePositions LOADED{
    .gearUp = 720, .gearDown = 280, .left = 290, .right = 710, .seqUp = 620, .seqDown = 380};

QString text(const PlannedReport& report) {
    return reportText(report.bytes);
}

// How the program runs beside the reports it is given.
struct Surroundings {
    int positionsEveryMs = 0;  // the adapter sends position reports that often; 0: none
    // Shell text after the command, a pipe to a reader or a redirection ("| head -1", "<&-");
    // none: the program is started directly and the test reads its output.
    QString shellTail = {};
};

// The program over the simulated adapter, with its state folder in `folder`.
class Shifterctl {
public:
    Shifterctl(const QTemporaryDir& folder, const QStringList& arguments,
               const QString& slowReports, const Surroundings& surroundings = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", folder.filePath("state"));
        environment.insert("SHIFTER_SLOW_REPORTS", slowReports);
        environment.insert("SHIFTER_POSITIONS_EVERY_MS",
                           QString::number(surroundings.positionsEveryMs));
        process_.setProcessEnvironment(environment);
        process_.setReadChannel(QProcess::StandardError);
        if (surroundings.shellTail.isEmpty()) {
            process_.start(SHIFTERCTL_ON_SIMULATOR, arguments);
            return;
        }
        // The pipeline's code is the program's.
        process_.start(
            "bash",
            QStringList{"-c", R"("$0" "$@" )" + surroundings.shellTail + "; exit ${PIPESTATUS[0]}",
                        SHIFTERCTL_ON_SIMULATOR} +
                arguments);
    }
    ~Shifterctl() {
        if (process_.state() != QProcess::NotRunning) process_.kill();
        process_.waitForFinished();
    }

    // Waits until standard error has said `line` `times` times; false if the program ended
    // first.
    bool waitForErrorLine(const QString& line, int times = 1) {
        return waitForError(line + u'\n', times);
    }
    bool waitForError(const QString& text, int times = 1) {
        while (errors().count(text) < times) {
            if (process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(100);
        }
        return true;
    }
    void type(const QByteArray& line) { process_.write(line); }
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }
    // The exit code once the program has ended by itself within `timeoutMs`, else -1.
    int finish(int timeoutMs = 60000) {
        if (!process_.waitForFinished(timeoutMs)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QString errors() {
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        return errors_;
    }
    QString output() {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }
    // The reports that reached the adapter, in order.
    QStringList received() {
        QStringList reports;
        for (const QString& line : errors().split(u'\n'))
            if (line.startsWith("adapter received ")) reports << line.mid(17);
        return reports;
    }

private:
    QProcess process_;
    QString errors_;
    QString output_;
};

}  // namespace

class CliInterruptionTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void aFirstSignalLetsTheWriteFinish_data();
    void aFirstSignalLetsTheWriteFinish();
    void aSecondSignalStopsAndSaysWhatReachedTheAdapter();
    void aSlowWriteThatSucceededIsNoFailure();
    void monitorHearsCtrlCWhileAWriteBlocks();
    void monitorEndsQuietlyWhenItsReaderGoes();
    void aClosedStandardStreamIsNotReused_data();
    void aClosedStandardStreamIsNotReused();
    void calibrateShowsTheSuggestionBeforeItAsks();

private:
    std::optional<QTemporaryDir> folder_;
    QString file_;
    QString modelWrite_;
    QStringList lineWrites_;
};

void CliInterruptionTest::init() {
    folder_.emplace();
    QVERIFY(folder_->isValid());
    file_ = folder_->filePath("calibration.json");
    Calibration calibration;
    calibration.lines = LOADED;
    calibration.model = MODEL_G25;
    calibration.saved = QDateTime::currentDateTimeUtc();
    QCOMPARE(problemText(writeFileAtomically(file_, calibrationJson(calibration), false)),
             QString());
    modelWrite_ = text(modelReport(MODEL_G25));
    lineWrites_.clear();
    for (const PlannedReport& report : allLineReports(LOADED)) lineWrites_ << text(report);
}

void CliInterruptionTest::aFirstSignalLetsTheWriteFinish_data() {
    QTest::addColumn<int>("signalNumber");  // 0: none, but standard output's reader goes
    QTest::addColumn<QString>("said");
    QTest::newRow("Ctrl-C") << SIGINT << QString(finishingTheWrite(SIGINT));
    QTest::newRow("SIGTERM") << SIGTERM << QString(finishingTheWrite(SIGTERM));
    QTest::newRow("SIGHUP") << SIGHUP << QString(finishingTheWrite(SIGHUP));
    QTest::newRow("SIGPIPE") << SIGPIPE << QString();
    QTest::newRow("the reader of standard output gone") << 0 << QString();
}

void CliInterruptionTest::aFirstSignalLetsTheWriteFinish() {
    QFETCH(int, signalNumber);
    QFETCH(QString, said);
    // A reader that ends at once: by the time the program says what it wrote, nobody reads.
    Shifterctl shifterctl(*folder_, {"load", file_}, modelWrite_ + "@1=1500",
                          {.shellTail = signalNumber == 0 ? "| true" : ""});
    QVERIFY(shifterctl.waitForErrorLine("adapter received " + modelWrite_));
    if (signalNumber != 0) shifterctl.signal(signalNumber);

    QCOMPARE(shifterctl.finish(), 0);
    const QString errors = shifterctl.errors();
    if (!said.isEmpty()) QCOMPARE(errors.count(said), 1);
    if (said.isEmpty())
        QVERIFY2(!errors.contains("finishing") && !errors.contains("cannot write"),
                 qPrintable(errors));
    if (signalNumber != 0)
        QVERIFY2(shifterctl.output().contains("and verified it"), qPrintable(errors));
    const QStringList received = shifterctl.received();
    const qsizetype first = received.indexOf(modelWrite_);
    QCOMPARE(received.mid(first, 5), QStringList{modelWrite_} + lineWrites_);
    QCOMPARE(received.mid(first + 5, 6), READ_BACK);
}

void CliInterruptionTest::aSecondSignalStopsAndSaysWhatReachedTheAdapter() {
    const QString gearWrite = lineWrites_.front();
    Shifterctl shifterctl(*folder_, {"load", file_},
                          modelWrite_ + "@1=1500;" + gearWrite + "@1=60000");
    QVERIFY(shifterctl.waitForErrorLine("adapter received " + modelWrite_));
    shifterctl.signal(SIGTERM);
    QVERIFY(shifterctl.waitForErrorLine(finishingTheWrite(SIGTERM)));
    QVERIFY(shifterctl.waitForErrorLine("adapter received " + gearWrite));
    shifterctl.signal(SIGINT);

    QCOMPARE(shifterctl.finish(10000), 3);
    const QString folder = folder_->filePath("state/shifter-calibration/");
    const QStringList snapshots = QDir(folder).entryList({"*.json"}, QDir::Files);
    QCOMPARE(snapshots.size(), 1);
    QVERIFY(QRegularExpression(R"(^\d{8}T\d{6}\.\d{3}Z-before-load\.json$)")
                .match(snapshots.front())
                .hasMatch());
    const QString snapshot = folder + snapshots.front();
    const QString report =
        "the write to the adapter at sim:0 stopped part-way: stopped by a second signal\n"
        "reached the adapter: model G25\n"
        "may have reached the adapter: gear-up 720, gear-down 280\n"
        "did not reach the adapter: seq-down 380, seq-up 620, left 290, right 710\n"
        "the adapter may now hold a mix of old and new values; to restore what it held "
        "before: shifterctl load " +
        snapshot + '\n';
    QCOMPARE(shifterctl.errors()
                 .section(finishingTheWrite(SIGTERM), 1)
                 .section("adapter received " + gearWrite + '\n', 1),
             stoppingNow(SIGINT) + QString('\n') + report);
    // Kept beside the snapshot too, for when standard error went nowhere.
    QFile kept(snapshot.chopped(5) + "-report.txt");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(kept.readAll()), report);
    // The snapshot holds what the adapter held before: the simulated adapter's values.
    const Result<Calibration> before = readCalibrationFile(snapshot);
    QVERIFY2(before, qPrintable(problemText(before)));
    QCOMPARE(before->lines, (LinePositions{.gearUp = 700,
                                           .gearDown = 300,
                                           .left = 300,
                                           .right = 370,
                                           .seqUp = 600,
                                           .seqDown = 400}));
    QCOMPARE(before->model, MODEL_G27);
}

// The write blocks for longer than the whole command may wait for answers, and then succeeds.
void CliInterruptionTest::aSlowWriteThatSucceededIsNoFailure() {
    const QString gearWrite = text(lineReports(LinePositions{.gearUp = 720,
                                                             .gearDown = 300,
                                                             .left = 300,
                                                             .right = 370,
                                                             .seqUp = 600,
                                                             .seqDown = 400},
                                               {"gear-up"})
                                       .front());
    Shifterctl shifterctl(*folder_, {"set", "gear-up=720"}, gearWrite + "@1=8000");

    QCOMPARE(shifterctl.finish(), 0);
    QVERIFY2(shifterctl.output().contains("wrote and verified gear-up"),
             qPrintable(shifterctl.errors()));
}

// The third maintenance report is the first keep-alive, 5 s after the connection.
void CliInterruptionTest::monitorHearsCtrlCWhileAWriteBlocks() {
    Shifterctl shifterctl(*folder_, {"monitor"}, MAINTENANCE + "@3=120000");
    QVERIFY(shifterctl.waitForErrorLine("adapter received " + MAINTENANCE, 3));
    shifterctl.signal(SIGINT);

    QCOMPARE(shifterctl.finish(20000), 0);
}

void CliInterruptionTest::monitorEndsQuietlyWhenItsReaderGoes() {
    Shifterctl shifterctl(*folder_, {"monitor"}, {},
                          {.positionsEveryMs = 10, .shellTail = "| head -1"});

    QCOMPARE(shifterctl.finish(20000), 0);
    QCOMPARE(shifterctl.output().count("x="), 1);
    QVERIFY2(!shifterctl.errors().contains("cannot write"), qPrintable(shifterctl.errors()));
}

void CliInterruptionTest::aClosedStandardStreamIsNotReused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("load from a closed standard input")
        << QStringList{"load", "-"} << "<&-" << 4 << "standard input is closed\nnothing was sent\n";
    QTest::newRow("a recording from a closed standard input")
        << QStringList{"calibrate", "--from", "-", "--dry-run"} << "<&-" << 4
        << "standard input is closed\nnothing was written\n";
    QTest::newRow("read to a closed standard output") << QStringList{"read"} << ">&-" << 0 << "";
}

// The program's own descriptors (its event loop's, its pipes') would otherwise take 0 to 2.
void CliInterruptionTest::aClosedStandardStreamIsNotReused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, closing);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    Shifterctl shifterctl(*folder_, arguments, {}, {.shellTail = closing});

    QCOMPARE(shifterctl.finish(), exitCode);
    QStringList messages = shifterctl.errors().split(u'\n');
    messages.removeIf([](const QString& line) { return line.startsWith("adapter received "); });
    QCOMPARE(messages.join(u'\n'), said);
}

// Standard output to a pipe is written in blocks; the table must be out before the question waits
// for an answer, not when the program ends.
void CliInterruptionTest::calibrateShowsTheSuggestionBeforeItAsks() {
    const QString recording = folder_->filePath("recording.json");
    QCOMPARE(problemText(writeFileAtomically(
                 recording, recordingJson(restingRecording(MODEL_G27, false)), false)),
             QString());
    Shifterctl shifterctl(*folder_, {"calibrate", "--from", recording}, {});
    QVERIFY2(shifterctl.waitForError("? [y/N] "), qPrintable(shifterctl.errors()));
    QTRY_VERIFY(shifterctl.output().contains("Smallest margin: "));
    shifterctl.type("n\n");
    QCOMPARE(shifterctl.finish(), 0);
    QVERIFY2(shifterctl.errors().contains("nothing was written"), qPrintable(shifterctl.errors()));
}

QTEST_GUILESS_MAIN(CliInterruptionTest)
#include "cli_interruption_test.moc"
