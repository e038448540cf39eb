// The main paths a user takes, through the window's own buttons and timers: Clear plot, Read
// values with an adapter, and the built program's diagnostic lines (its first keep-alive, with
// no adapter) on its standard output.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "diagnostic_capture.h"
#include "line_positions_shown.h"
#include "plot/limit_line.h"
#include "plot/plot_area.h"
#include "report_text.h"
#include "window_under_test.h"

namespace {

// A connection's read-backs, a button's read-back and the built program's first keep-alive
// (5 s after start) each finish well within this.
constexpr int TIMEOUT_MS = 30'000;
const QColor TRACE_COLOUR(210, 0, 0);
const char* const CANNOT_SEND = "cannot send maintenance mode";

int tracePixels(PlotArea& plot) {
    const QImage image = plot.toPixmap().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == TRACE_COLOUR) ++count;
    return count;
}

// What the simulated adapter stores at first, where the lines stand at start.
StoredValues storedAtStart() {
    StoredValues stored;
    stored.xLine1 = 300;
    stored.xLine2 = 700;
    return stored;
}

}  // namespace

class WindowUserPathsTest : public QObject {
    Q_OBJECT
private slots:
    void clearPlotButtonClearsTraceAndHistory();
    void readValuesButtonReadsBackAndTheNextTickMovesTheLines();
    void builtProgramWritesDiagnosticLinesToStandardOutput();
};

// The window's own live-view timer records the stick; the button clears what it drew.
void WindowUserPathsTest::clearPlotButtonClearsTraceAndHistory() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.resize(1400, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.timer->start();
    for (const QPoint stick : {QPoint(100, 100), QPoint(900, 500), QPoint(300, 800)}) {
        const std::size_t recorded = window.positionHistory.size();
        window.link->state().AXISX = static_cast<std::uint16_t>(stick.x());
        window.link->state().AXISY = static_cast<std::uint16_t>(stick.y());
        QTRY_VERIFY(window.positionHistory.size() > recorded);
    }
    window.timer->stop();
    QVERIFY(tracePixels(*window.graphWidget) > 100);

    QTest::mouseClick(window.button3DVP, Qt::LeftButton);
    QCOMPARE(window.positionHistory.size(), std::size_t(0));
    QCOMPARE(tracePixels(*window.graphWidget), 0);
}

// Values stored in the adapter after the connection come back through the read-back that the
// button sends, a report gap between the reads; the lines stay until the window's live-view
// timer ticks, then stand at the values, and nothing is written back.
void WindowUserPathsTest::readValuesButtonReadsBackAndTheNextTickMovesTheLines() {
    const DiagnosticCapture echoes;
    WindowUnderTest test;
    test.adapter().setStored(storedAtStart());
    QVERIFY(test.connectAndSettle());
    MyWidget& window = *test.window;
    const Positions before = Positions::of(window.lines);
    QCOMPARE(before, (Positions{300, 700, 700, 600, 400, 300}));
    StoredValues stored = storedAtStart();
    stored.xLine1 = 200;
    stored.xLine2 = 800;
    stored.gearUp = 650;
    stored.seqUp = 550;
    stored.seqDown = 450;
    stored.gearDown = 250;
    test.adapter().setStored(stored);
    QSignalSpy modelReplies(window.link.get(), &AdapterLink::modelReported);

    QTest::mouseClick(window.button1DVP, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(modelReplies.size(), 1, TIMEOUT_MS);  // the last read's reply
    const std::vector<ReceivedReport> received = test.adapter().received();
    QCOMPARE(reportTexts(received), READ_BACK);
    QCOMPARE(reportsTooEarly(received), QStringList());
    QCOMPARE(Positions::of(window.lines), before);

    window.timer->start();
    QTRY_COMPARE(Positions::of(window.lines), (Positions{200, 800, 650, 550, 450, 250}));
    window.timer->stop();
    QCOMPARE(reportTexts(test.adapter().received()), READ_BACK);
}

// The built program, on the offscreen platform and with no adapter: its own keep-alive, five
// seconds after start, writes its line to the program's standard output as it happens.
void WindowUserPathsTest::builtProgramWritesDiagnosticLinesToStandardOutput() {
    const QTemporaryDir runtimeFolder;
    QVERIFY(runtimeFolder.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SHIFTER_PROGRAM));
    QVERIFY(program.waitForStarted());

    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += program.readAllStandardOutput()).contains('\n'),
                             TIMEOUT_MS);
    program.kill();
    program.waitForFinished();
    QCOMPARE(output.left(output.indexOf('\n')), QByteArray(CANNOT_SEND));
}

QTEST_MAIN(WindowUserPathsTest)
#include "window_user_paths_test.moc"
