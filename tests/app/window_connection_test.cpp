// The adapter link as the main window runs it, against the simulated adapter: what a connection
// sends and when, the status line through the connection's states in both languages, a cut
// read-back, and what each reply does to the window's adapter state after
// crossing from the adapter's reader thread.

#include <QRegularExpression>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

#include "adapter/diagnostics.h"
#include "diagnostic_capture.h"
#include "plot/limit_line.h"
#include "reply_rows.h"
#include "report_text.h"
#include "window_under_test.h"

using namespace protocol;

namespace {
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

const QString GREEN = QStringLiteral("color: green");
const QString RED = QStringLiteral("color: red");
const QString CONNECTED_POLISH = utf8("Urządzenie podłączone!");
const Bytes IDENTITY_REPLY{0, 1, 0, 7, 0, 3, 0, 0, 0};
const QString WRITE_FAILED = QStringLiteral("something went wrong :(");

// The end of a drag of `line` at `to`, as the plot reports it.
void dropLine(LimitLine* line, double to) {
    line->setPosition(to);
    emit line->dragFinished(line);
}
// A connection's two read-backs and their replies take about 2.2 s.
constexpr int SETTLE_TIMEOUT_MS = 10'000;
}  // namespace

class WindowConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void watchdogConnectsAndReadsBackOnceMore();
    void statusLineFollowsTheAdapter_data();
    void statusLineFollowsTheAdapter();
    void statusLineExplainsAnAdapterThatCannotBeOpened();
    void readBackEndsAtFailedThirdRead();
    void repliesReachAdapterState_data();
    void repliesReachAdapterState();
    void failedWriteBackShowsInTheStatusLine_data();
    void failedWriteBackShowsInTheStatusLine();
    void writeBackCutByAnUnplugEndsAfterTheReplug_data();
    void writeBackCutByAnUnplugEndsAfterTheReplug();

private:
    QStringList& diagnosticLines() { return diagnostics_->lines; }

    std::optional<DiagnosticCapture> diagnostics_;
    // Connected once and shared by the rows of repliesReachAdapterState.
    std::unique_ptr<WindowUnderTest> replyWindow_;
};

void WindowConnectionTest::init() {
    diagnostics_.emplace();
}

void WindowConnectionTest::cleanup() {
    const bool offGuiThread = diagnostics_->writtenOffOwnThread();
    diagnostics_.reset();
    QVERIFY(!offGuiThread);
}

void WindowConnectionTest::cleanupTestCase() {
    replyWindow_.reset();
}

// The window's own watchdog timer, as it was built, finds the adapter on its own within 500 ms.
// The adapter answers once the connection's read-back has begun: an identity reply handled before
// the news that the identity request's send returned (the device reports the two on threads of
// their own) would find that read-back not begun and take its place, reading back once.
void WindowConnectionTest::watchdogConnectsAndReadsBackOnceMore() {
    WindowUnderTest test;
    QSignalSpy modelReplies(test.window->link.get(), &AdapterLink::modelReported);
    test.adapter().holdAnswers();
    test.window->timer2->start();
    QVERIFY(test.adapter().received().empty());
    QTRY_VERIFY(test.adapter().received().size() >= 2);
    test.adapter().releaseAnswers();
    // The model reply ends each read-back.
    QTRY_COMPARE_WITH_TIMEOUT(modelReplies.size(), 2, SETTLE_TIMEOUT_MS);
    QVERIFY(!test.window->link->isBusy());

    // Maintenance mode follows the identity request with no gap; the reads of each read-back
    // come a report gap apart; the identity reply starts exactly one more.
    const std::vector<ReceivedReport> received = test.adapter().received();
    QCOMPARE(reportTexts(received), QStringList{IDENTITY} + READ_BACK + READ_BACK);
    QCOMPARE(reportsTooEarly(received, isReadBackRead), QStringList());

    // A second identity reply puts the connected entry back, in the colour it has, and reads
    // nothing.
    test.window->labelStatus->setText(QStringLiteral("something went wrong :("));
    diagnosticLines().clear();
    QVERIFY(test.adapter().deliver(IDENTITY_REPLY));
    QTRY_COMPARE(diagnosticLines(), QStringList{reportText(IDENTITY_REPLY)});
    QCOMPARE(test.window->labelStatus->text(), CONNECTED_POLISH);
    QCOMPARE(test.window->labelStatus->styleSheet(), GREEN);
    QVERIFY(!test.window->link->isBusy());
    QCOMPARE(test.adapter().received().size(), received.size());
}

void WindowConnectionTest::statusLineFollowsTheAdapter_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("notConnected");
    QTest::addColumn<QString>("connected");
    QTest::newRow("Polish") << false << utf8("Urządzenie nie jest podłączone!") << CONNECTED_POLISH;
    QTest::newRow("English") << true << utf8("Device not connected!") << utf8("Device connected!");
}

void WindowConnectionTest::statusLineFollowsTheAdapter() {
    QFETCH(bool, english);
    QFETCH(QString, notConnected);
    QFETCH(QString, connected);
    struct Step {
        const char* what;
        std::function<void(SimulatedAdapter&)> before;
        bool connects;
        QString styleSheet;
    };
    const auto unplug = [](SimulatedAdapter& adapter) { adapter.unplug(); };
    const auto plugIn = [](SimulatedAdapter& adapter) { adapter.plugIn(); };
    const std::vector<Step> steps{
        {"open fails right after start: no colour yet",
         [](SimulatedAdapter& adapter) { adapter.setOpenFails(true); }, false, QString()},
        {"not found", unplug, false, RED},
        {"listed again, open fails: colour unchanged", plugIn, false, RED},
        {"connected", [](SimulatedAdapter& adapter) { adapter.setOpenFails(false); }, true, GREEN},
        {"unplugged", unplug, false, RED},
        {"plugged in again", plugIn, true, GREEN},
    };

    WindowUnderTest test;
    if (english) test.window->languageENG();
    const QLabel* status = test.window->labelStatus;
    QCOMPARE(status->text(), notConnected);
    QVERIFY(status->styleSheet().isEmpty());
    const void* connectedHandle = nullptr;
    for (const Step& step : steps) {
        // The read-back of an earlier connection ends at its first send to the gone adapter;
        // until then a new connection's reports would wait behind it.
        if (step.connects) QTRY_VERIFY(!test.window->link->isBusy());
        const QString textBefore = status->text();
        const QString styleSheetBefore = status->styleSheet();
        step.before(test.adapter());
        test.adapter().clearReceived();
        QCoreApplication::processEvents();
        QVERIFY2(status->text() == textBefore && status->styleSheet() == styleSheetBefore,
                 qPrintable(QStringLiteral("%1: changed before the tick").arg(step.what)));

        test.window->commonCheckConnection();
        QVERIFY2(status->text() == (step.connects ? connected : notConnected), step.what);
        QVERIFY2(status->styleSheet() == step.styleSheet, step.what);
        if (!step.connects) {
            QVERIFY2(test.adapter().received().empty(), step.what);
            continue;
        }
        // A new handle, the first-read flag cleared, the identity request and the read-back
        // back to back; then the identity reply shows the connected entry again.
        QVERIFY2(test.window->link->device() != connectedHandle, step.what);
        connectedHandle = test.window->link->device();
        QVERIFY2(!test.window->link->identityReplied(), step.what);
        QTRY_VERIFY2(reportTexts(test.adapter().received()).mid(0, 2) ==
                         QStringList({IDENTITY, MAINTENANCE}),
                     step.what);
        QTRY_VERIFY2(test.window->link->identityReplied(), step.what);
        QVERIFY2(status->text() == connected && status->styleSheet() == GREEN, step.what);
    }
}

// The explanation is the status line's tooltip while the failure lasts; its text and colour stay
// those of the status entries.
// The reason is said once while the same adapter keeps failing, and again once it has left the
// bus and come back still failing.
void WindowConnectionTest::statusLineExplainsAnAdapterThatCannotBeOpened() {
    int errorLines = 0;
    setErrorSink([&errorLines](std::string_view) { ++errorLines; });
    WindowUnderTest test;
    QLabel* status = test.window->labelStatus;
    test.adapter().setOpenFails(true);
    test.window->commonCheckConnection();
    test.window->commonCheckConnection();
    QCOMPARE(errorLines, 1);
    QCOMPARE(status->text(), utf8("Urządzenie nie jest podłączone!"));
    const QString explanation = status->toolTip();
    QVERIFY(explanation.startsWith(
        QStringLiteral("cannot open the adapter at sim:0: Permission denied; ")));
    QVERIFY(explanation.contains(QStringLiteral("udevadm control --reload-rules")));

    test.adapter().unplug();
    test.window->commonCheckConnection();
    QCOMPARE(status->toolTip(), QString());
    test.adapter().plugIn();
    test.window->commonCheckConnection();
    QCOMPARE(errorLines, 2);
    QCOMPARE(status->toolTip(), explanation);

    test.adapter().setOpenFails(false);
    test.window->commonCheckConnection();
    QCOMPARE(status->text(), CONNECTED_POLISH);
    QCOMPARE(status->styleSheet(), GREEN);
    QCOMPARE(status->toolTip(), QString());
    setErrorSink({});
}

void WindowConnectionTest::readBackEndsAtFailedThirdRead() {
    WindowUnderTest test;
    QVERIFY(test.connectAndSettle());
    diagnosticLines().clear();
    test.adapter().setSendFails(
        [](const OutputReport& report) { return reportText(report) == READ_BACK[3]; });

    test.window->commonReadValues();
    QTRY_VERIFY(!test.window->link->isBusy());
    QCOMPARE(reportTexts(test.adapter().received()), READ_BACK.mid(0, 3));
    // Silently: the echoes of the two reads' replies are all that is written, and the status
    // line stays as it was.
    QTRY_COMPARE(diagnosticLines().size(), 2);
    QCOMPARE(diagnosticLines().filter(QRegularExpression(QStringLiteral("[^0-9 ]"))),
             QStringList{});
    QCOMPARE(test.window->labelStatus->text(), CONNECTED_POLISH);
    QCOMPARE(test.window->labelStatus->styleSheet(), GREEN);
}

void WindowConnectionTest::repliesReachAdapterState_data() {
    addReplyRows();
}

// Each report crosses from the simulated adapter's reader thread to the GUI thread, as in the
// program (cleanup checks that every line was written on the GUI thread). The rows share one
// connected window whose state is set to the table's state before each report.
void WindowConnectionTest::repliesReachAdapterState() {
    QFETCH(Bytes, report);
    QFETCH(AdapterState, expected);
    QFETCH(int, model);
    if (!replyWindow_) {
        replyWindow_ = std::make_unique<WindowUnderTest>();
        QVERIFY(replyWindow_->connectAndSettle());
    }
    WindowUnderTest& test = *replyWindow_;
    QSignalSpy modelReplies(test.window->link.get(), &AdapterLink::modelReported);
    test.window->link->stateForTests() = stateBeforeReport();
    diagnosticLines().clear();
    const std::size_t sentBefore = test.adapter().received().size();

    QVERIFY(test.adapter().deliver(report));
    QTRY_COMPARE(diagnosticLines(), QStringList{reportText(report)});
    QCOMPARE(test.window->link->state(), expected);
    QCOMPARE(modelReplies.size(), model == 0 ? 0 : 1);
    if (model != 0) QCOMPARE(modelReplies.at(0).at(0).toInt(), model);
    QVERIFY(!test.window->link->isBusy());
    QCOMPARE(test.adapter().received().size(), sentBefore);
}

// Every write failing while the adapter stays plugged in: the status line says so in red, until
// a write goes out again.
void WindowConnectionTest::failedWriteBackShowsInTheStatusLine_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");
    QTest::newRow("a whole write-back takes it back") << "drop" << CONNECTED_POLISH << GREEN;
    QTest::newRow("a model write's text stays")
        << "model, then drop" << utf8("Dane wysłane do shiftera") << RED;
    QTest::newRow("the connected text after a language switch is green")
        << "English" << QStringLiteral("Device connected!") << GREEN;
}

// A failed write-back's text stays until a write-back goes out whole, and then only when nothing
// has replaced it; the connected text is green whoever shows it.
void WindowConnectionTest::failedWriteBackShowsInTheStatusLine() {
    QFETCH(QString, then);
    QFETCH(QString, text);
    QFETCH(QString, style);
    WindowUnderTest test;
    QVERIFY(test.connectAndSettle());
    MyWidget& window = *test.window;
    test.adapter().setSendFails([](const OutputReport&) { return true; });
    dropLine(window.lines[Line::Left], 500);
    QTRY_COMPARE(window.labelStatus->text(), WRITE_FAILED);
    QCOMPARE(window.labelStatus->styleSheet(), RED);
    QTRY_VERIFY(!window.link->isBusy());

    test.adapter().setSendFails({});
    if (then == "English") window.languageENG();
    if (then.startsWith("model")) {
        window.buttonG25->click();
        QTRY_VERIFY(!window.link->isBusy());
    }
    if (then.endsWith("drop")) {
        dropLine(window.lines[Line::Left], 450);
        QTRY_VERIFY(!window.link->isBusy());
    }
    QTRY_COMPARE(window.labelStatus->text(), text);
    QCOMPARE(window.labelStatus->styleSheet(), style);
}

// A vertical write-back cut by an unplug between its two reports: the pushed partner is written
// when the same adapter is back, after its identity reply, and never to another unit plugged in
// instead, whose calibration stays as it was.
void WindowConnectionTest::writeBackCutByAnUnplugEndsAfterTheReplug_data() {
    QTest::addColumn<std::size_t>("back");  // which adapter is plugged in after the unplug
    QTest::addColumn<QString>("said");
    QTest::newRow("the same adapter") << std::size_t{0} << QStringLiteral("data x2 written again");
    QTest::newRow("another unit")
        << std::size_t{1}
        << QStringLiteral(
               "data x2 dropped: right 809 was meant for the adapter with serial "
               "SIM0000, not for the adapter with serial SIM0001");
}

void WindowConnectionTest::writeBackCutByAnUnplugEndsAfterTheReplug() {
    QFETCH(std::size_t, back);
    QFETCH(QString, said);

    WindowUnderTest test(2);
    SimulatedAdapter& other = test.hid->adapter(1);
    other.unplug();
    StoredValues otherValues;
    otherValues.lines.left = 250;
    otherValues.lines.right = 450;
    other.setStored(otherValues);
    QVERIFY(test.connectAndSettle());
    MyWidget& window = *test.window;
    const LimitLines& lines = window.lines;
    diagnosticLines().clear();
    dropLine(lines[Line::Left], 799);
    QTRY_COMPARE(test.adapter().stored().lines.left, 799);
    test.adapter().unplug();
    QTRY_VERIFY(!window.link->isBusy());
    QCOMPARE(test.adapter().stored().lines.right, 370);
    QCOMPARE(window.labelStatus->text(), WRITE_FAILED);
    QCOMPARE(window.labelStatus->styleSheet(), RED);
    QCOMPARE(diagnosticLines(),
             (QStringList{"cannot send data x2",
                          "data x2 kept: written again when the adapter is back", " "}));

    window.commonCheckConnection();
    QVERIFY(!window.link->isConnected());
    SimulatedAdapter& pluggedIn = test.hid->adapter(back);
    pluggedIn.plugIn();
    QVERIFY(test.connectAndSettle());
    for (int tick = 0; tick < 2; ++tick) window.DVPupdate_plot_data();
    QVERIFY(diagnosticLines().contains(said));
    QCOMPARE(int(window.lines_changed.flags()), 0);
    if (back == 0) {
        QCOMPARE(test.adapter().stored().lines.right, 809);
        QCOMPARE(lines[Line::Left]->position(), 799.0);
        QCOMPARE(lines[Line::Right]->position(), 809.0);
        return;
    }
    QCOMPARE(other.stored(), otherValues);
    for (const ReceivedReport& report : other.received())
        QVERIFY(report.bytes[1] != protocol::CMD_X_LINE_1 &&
                report.bytes[1] != protocol::CMD_X_LINE_2);
    QCOMPARE(lines[Line::Left]->position(), 250.0);
    QCOMPARE(lines[Line::Right]->position(), 450.0);
}

QTEST_MAIN(WindowConnectionTest)
#include "window_connection_test.moc"
