// The control panel on the real window: model buttons, the model highlight and the
// sequential-lines button, automatic calibration and read values.

#include <QtTest>

#include "calibration/controls.h"
#include "plot/limit_line.h"
#include "report_text.h"
#include "window_under_test.h"

namespace {

// Clicks the panel's buttons, or calls modelNotification directly, and compares the state the user
// would see with expected text. Each test builds its own WindowUnderTest, given 0 where no adapter
// should be present, so nothing carries over between tests or rows. panelState folds the
// highlight, the sequential-lines button and its two plot lines into one string, so a single
// comparison catches an unwanted change in any of them. With an adapter, connectAndSettle must
// succeed before the first click, and the reports the adapter received are checked as well as the
// window. The two style sheets here are matched as exact text.
constexpr const char* IDLE = "background-color:rgb(53,53,53)";
constexpr const char* DARK = "background-color:rgb(150,0,0)";

// The expected messages contain Polish letters, which a Latin-1 conversion would garble.
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The model highlight and the sequential-lines button as one readable line, e.g.
// "G25 G27 G29: - R - | seq: enabled grey 0 hidden".
QString panelState(const MyWidget& window) {
    // "-" means no style sheet was set yet, which differs from "g", a button explicitly painted
    // idle. An unknown sheet gives "?", so it fails the comparison visibly.
    const auto colour = [](const QPushButton* button) {
        const QString sheet = button->styleSheet();
        return sheet.isEmpty()                ? QStringLiteral("-")
               : sheet == QLatin1String(DARK) ? QStringLiteral("R")
               : sheet == QLatin1String(IDLE) ? QStringLiteral("g")
                                              : QStringLiteral("?");
    };
    const bool shown = window.lines[Line::SeqUp]->visible();
    // The two sequential lines must agree; one shown without the other gives "mixed", which no
    // expected panel contains.
    const QString lines = shown == window.lines[Line::SeqDown]->visible()
                              ? (shown ? QStringLiteral("shown") : QStringLiteral("hidden"))
                              : QStringLiteral("mixed");
    // The first arg call fills %1 to %5 in one pass, and the chained calls then take the lowest
    // marker left, %6 and then %7, so their order matters. G25 lit with the lines on reads "R g g
    // | seq on R 1 shown".
    return QStringLiteral("%1 %2 %3 | seq %4 %5 %6 %7")
        .arg(colour(window.buttonG25), colour(window.buttonG27), colour(window.buttonG29),
             window.buttonSeqG25->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
             colour(window.buttonSeqG25))
        .arg(window.controls->seq_or_H_lines_change)
        .arg(lines);
}

}  // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows for the slot it is named after.
class TestWindowControls : public QObject {
    Q_OBJECT
private slots:
    void modelNotificationsAndSequentialButton_data();
    void modelNotificationsAndSequentialButton();
    void modelButtonWithoutAdapter_data();
    void modelButtonWithoutAdapter();
    void modelButtonWithAdapter();
    void automaticCalibration();
    void readValuesWithoutAdapterReturnsAtOnce();
};

// Each step is a model notification ("25", "27", "29", "26") or a click on the sequential-lines
// button ("click"), followed by the panel it leaves.
void TestWindowControls::modelNotificationsAndSequentialButton_data() {
    // The lists run in parallel: panels[i] is the state after steps[i], so a row needs as many
    // panels as steps.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("panels");
    QTest::newRow("locked at start, 27 keeps it locked")
        << QStringList{"click", "27"}
        << QStringList{"- - - | seq off - 0 hidden", "g R g | seq off g 0 hidden"};
    // The 27 first paints the sequential button idle, hence "g" here once 25 unlocks it; the rows
    // that start with 25 still show "-".
    QTest::newRow("25 unlocks in the off state, clicks toggle")
        << QStringList{"27", "25", "click", "click", "click"}
        << QStringList{"g R g | seq off g 0 hidden", "R g g | seq on g 0 hidden",
                       "R g g | seq on R 1 shown", "R g g | seq on g 0 hidden",
                       "R g g | seq on R 1 shown"};
    QTest::newRow("25 while on changes nothing")
        << QStringList{"25", "click", "25"}
        << QStringList{"R g g | seq on - 0 hidden", "R g g | seq on R 1 shown",
                       "R g g | seq on R 1 shown"};
    // The final 25 unlocks the button but leaves the lines hidden: the earlier "on" state is not
    // remembered.
    QTest::newRow("29 while on locks and hides")
        << QStringList{"25", "click", "29", "25"}
        << QStringList{"R g g | seq on - 0 hidden", "R g g | seq on R 1 shown",
                       "g g R | seq off g 0 hidden", "R g g | seq on g 0 hidden"};
    QTest::newRow("other values change nothing")
        << QStringList{"25", "26", "0"}
        << QStringList{"R g g | seq on - 0 hidden", "R g g | seq on - 0 hidden",
                       "R g g | seq on - 0 hidden"};
}

void TestWindowControls::modelNotificationsAndSequentialButton() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, panels);
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.show();
    QCOMPARE(panelState(window), QStringLiteral("- - - | seq off - 0 hidden"));
    // The panel is compared straight after each step, without waiting, so the window has to update
    // within the call or click itself.
    for (int step = 0; step < steps.size(); ++step) {
        if (steps[step] == QLatin1String("click"))
            QTest::mouseClick(window.buttonSeqG25, Qt::LeftButton);
        else
            window.modelNotification(steps[step].toInt());
        QCOMPARE(panelState(window), panels[step]);
    }
}

void TestWindowControls::modelButtonWithoutAdapter_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("failure");
    // The Polish row makes no language call, so it also relies on the window starting in Polish.
    QTest::newRow("Polish") << false << utf8("Nie udało się wysłać danych");
    QTest::newRow("English") << true << utf8("Could not sent values");
}

void TestWindowControls::modelButtonWithoutAdapter() {
    QFETCH(bool, english);
    QFETCH(QString, failure);
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.show();
    if (english) window.languageENG();
    for (QPushButton* model : {window.buttonG25, window.buttonG27, window.buttonG29}) {
        // Without clearing, the message left by the previous button would satisfy the check for
        // this one.
        window.labelStatus->clear();
        QTest::mouseClick(model, Qt::LeftButton);
        QCOMPARE(window.labelStatus->text(), failure);
        QVERIFY(!window.link->isBusy());  // no read request waits behind the failed write
    }
    QCOMPARE(panelState(window), QStringLiteral("- - - | seq off - 0 hidden"));
}

// The write, one report gap, the read of the model; the highlight follows the adapter's answer,
// not the click.
void TestWindowControls::modelButtonWithAdapter() {
    WindowUnderTest test;
    QVERIFY(test.connectAndSettle());
    MyWidget& window = *test.window;
    window.show();
    QCOMPARE(panelState(window), QStringLiteral("g R g | seq off g 0 hidden"));  // adapter: G27
    window.languageENG();

    QTest::mouseClick(window.buttonG29, Qt::LeftButton);
    QTRY_COMPARE(window.labelStatus->text(), utf8("Values sent to device"));
    // The status already reports the write while the highlight is still on G27; only the next line
    // waits for the model that is read back.
    QCOMPARE(panelState(window), QStringLiteral("g R g | seq off g 0 hidden"));
    QTRY_COMPARE(panelState(window), QStringLiteral("g g R | seq off g 0 hidden"));
    QCOMPARE(window.labelStatus->text(), utf8("Values sent to device"));
    const std::vector<ReceivedReport> received = test.adapter().received();
    // Comparing the whole list also rules out extra reports. A mismatch ends the test here, so the
    // indexing below always has two entries.
    QCOMPARE(reportTexts(received), (QStringList{"0 2 16 29 0 0", "0 1 0 4 0 0"}));
    QVERIFY(received[1].at - received[0].at >= std::chrono::milliseconds(200));

    // An adapter that keeps its model shows it, whatever was clicked.
    test.adapter().setSendFails(
        [](const protocol::OutputReport& report) { return report[1] == protocol::CMD_READ; });
    window.languagePOL();
    QTest::mouseClick(window.buttonG25, Qt::LeftButton);
    // Only reads fail now, so the write succeeds and its message appears first, then the failed
    // read replaces it. With no answer to the read, the highlight stays on G29 although G25 was
    // clicked.
    QTRY_COMPARE(window.labelStatus->text(), utf8("Dane wysłane do shiftera"));
    QTRY_COMPARE(window.labelStatus->text(), utf8("Nie udało się wysłać danych"));
    QCOMPARE(panelState(window), QStringLiteral("g g R | seq off g 0 hidden"));
}

void TestWindowControls::automaticCalibration() {
    WindowUnderTest withoutAdapter(0);
    // One window goes through both passes, and the same message is expected after the switch to
    // English.
    for (bool english : {false, true}) {
        if (english) withoutAdapter.window->languageENG();
        QTest::mouseClick(withoutAdapter.window->buttonCalibAuto, Qt::LeftButton);
        QCOMPARE(withoutAdapter.window->labelStatus->text(),
                 utf8("Nie udało się zapisać wartości"));
    }

    WindowUnderTest test;
    QVERIFY(test.connectAndSettle());
    // Kept to show below that a successful calibration request leaves the status text as it was.
    const QString status = test.window->labelStatus->text();
    QTest::mouseClick(test.window->buttonCalibAuto, Qt::LeftButton);
    // The report arrives some time after the click, so this polls until it is the only one
    // received.
    QTRY_COMPARE(reportTexts(test.adapter().received()), QStringList{"0 2 8 1 0 0"});
    QVERIFY(test.adapter().stored().autoCalibration);
    QCOMPARE(test.window->labelStatus->text(), status);
}

void TestWindowControls::readValuesWithoutAdapterReturnsAtOnce() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    const QString status = window.labelStatus->text();
    QTest::mouseClick(window.button1DVP, Qt::LeftButton);
    // Both checks follow the click without waiting: no request may be pending and no message may
    // appear.
    QVERIFY(!window.link->isBusy());
    QCOMPARE(window.labelStatus->text(), status);
}

// Supplies main and the application object the widgets need. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestWindowControls)
#include "window_controls_test.moc"
