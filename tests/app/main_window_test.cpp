// The main window as it is built: texts, sizes, fonts, the start state, and the language switch.

#include <QtTest>

#include "adapter/adapter_link.h"
#include "app/my_widget.h"
#include "plot/plot_area.h"
#include "window_under_test.h"

namespace {

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The window's switchable texts as the widgets show them.
struct ShownTexts {
    // The order of these members is binding: of() and both constants below fill them by position,
    // and as all are QStrings, the compiler would not notice a swap.
    QString readValues, clearPlot, calibration, hPattern, hat, buttons, language, model, status,
        autoCalibration;
    static ShownTexts of(const MyWidget& window) {
        // The member names differ from the widgets' names in places: hat is read from
        // groupBoxSeqGears and buttons from groupBoxLRSeq.
        return {window.button1DVP->text(),           window.button3DVP->text(),
                window.groupBoxCalibration->title(), window.groupBoxGears->title(),
                window.groupBoxSeqGears->title(),    window.groupBoxLRSeq->title(),
                window.groupLanguage->title(),       window.groupBoxGearLayout->title(),
                window.labelStatus->text(),          window.buttonCalibAuto->text()};
    }
    // QCOMPARE needs this operator. As it compares all ten texts at once, a failure does not tell
    // which of them differs.
    bool operator==(const ShownTexts&) const = default;
};

const ShownTexts POLISH_NOT_CONNECTED{
    utf8("Odczytaj wartości zapisane w urządzeniu"),
    utf8("Wyczyść wykres"),
    utf8("Kalibrowanie"),
    utf8("Układ H"),
    utf8("Hat Switch"),
    utf8("Przyciski"),
    utf8("Język"),
    utf8("Model Shiftera Logitech"),
    utf8("Urządzenie nie jest podłączone!"),
    utf8("Włącz automatyczną kalibrację \n(po podłączeniu do USB należy \nwbić 1 i 6 w celu "
         "skalibrowania)")};

const ShownTexts ENGLISH_NOT_CONNECTED{
    utf8("Read values stored in device"),
    utf8("Clear plot"),
    utf8("Calibration"),
    utf8("H Pattern Gears"),
    utf8("Hat Switch"),
    utf8("Buttons"),
    utf8("Language"),
    utf8("Logitech shifter model"),
    utf8("Device not connected!"),
    utf8("Turn on automatic calibration\n(after connect device to USB you \nmust shift into 1 "
         "gear and then 6 gear)")};

// The count of 0 gives the window no adapter to find, so the status text stays at "not connected"
// in the tests that use it.
std::unique_ptr<MyWidget> windowWithoutAdapter() {
    return std::make_unique<MyWidget>(std::make_unique<SimulatedHidAccess>(0));
}

}  // namespace

// Each test function builds a window of its own, so none depends on the language or connection
// another one left behind.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startsInPolishWithNothingStyled();
    void fixedSizesSurviveResizing();
    void arrowFonts();
    void indicatorsAreInTheirRows();
    void languageSwitchWritesTheTenTexts();
    void languageSwitchShowsTheConnectionStatusInItsColour();
    void languageSwitchLeavesOtherWidgetsAlone();
    void indicatorClickSendsNothing();
};

void TestMainWindow::startsInPolishWithNothingStyled() {
    const auto window = windowWithoutAdapter();
    QCOMPARE(ShownTexts::of(*window), POLISH_NOT_CONNECTED);
    QCOMPARE(window->windowTitle(), utf8("Drelvan, Logitech shifter calibration"));
    QCOMPARE(window->groupBoxStatus->title(), utf8("Status"));
    QCOMPARE(window->buttonSeqG25->text(), utf8("Ustaw linie dla sekwencji (tylko G25)"));
    QVERIFY(!window->buttonSeqG25->isEnabled());
    QCOMPARE(window->buttonG25->text(), utf8("G25"));
    QCOMPARE(window->buttonPOL->text(), QString());
    QCOMPARE(window->buttonENG->iconSize(), QSize(75, 30));
    // findChildren() descends through all levels, so a style sheet set on any nested widget fails
    // the test, with that widget's object name as the message.
    for (const QWidget* widget : window->findChildren<QWidget*>())
        QVERIFY2(widget->styleSheet().isEmpty(), qPrintable(widget->objectName()));
    // The intervals are in milliseconds: 50 gives 20 ticks a second, 500 gives two, and 5000 gives
    // one every five seconds.
    QCOMPARE(window->timer->interval(), 50);
    QCOMPARE(window->timer2->interval(), 500);
    QCOMPARE(window->timer3->interval(), 5000);
    // The timers must already run and repeat once the constructor returns; the window has not been
    // shown at this point.
    for (const QTimer* timer : {window->timer, window->timer2, window->timer3})
        QVERIFY(timer->isActive() && !timer->isSingleShot());
}

void TestMainWindow::fixedSizesSurviveResizing() {
    const auto window = windowWithoutAdapter();
    window->show();
    // One small and one large size, so that both a layout that squeezes the widgets and one that
    // stretches them would be caught.
    for (const QSize& size : {QSize(400, 300), QSize(2400, 1600)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        // The counts are checked before the loop, because a loop over an empty list would pass
        // without comparing anything.
        QCOMPARE(window->gearButtons.size(), 8);
        QCOMPARE(window->buttonsButtons.size(), 16);
        for (const QPushButton* indicator : window->gearButtons + window->buttonsButtons)
            QCOMPARE(indicator->size(), QSize(30, 30));
        for (const QPushButton* arrow :
             {window->buttonUp, window->buttonDown, window->buttonLeft, window->buttonRight})
            QCOMPARE(arrow->size(), QSize(40, 40));
        QCOMPARE(window->buttonPOL->size(), QSize(80, 40));
        QCOMPARE(window->buttonENG->size(), QSize(80, 40));
        // Only the height is fixed for this box; its width is free to follow the window.
        QCOMPARE(window->groupBoxSeqGears->height(), 200);
    }
}

void TestMainWindow::arrowFonts() {
    const auto window = windowWithoutAdapter();
    const struct {
        QPushButton* arrow;
        const char* caption;
        int pixelSize;
    } arrows[] = {{window->buttonUp, "▲", 32},
                  {window->buttonDown, "▼", 32},
                  {window->buttonLeft, "◀", 50},
                  {window->buttonRight, "▶", 50}};
    for (const auto& [arrow, caption, pixelSize] : arrows) {
        QCOMPARE(arrow->text(), utf8(caption));
        // pixelSize() returns -1 for a font whose size was set in points, so this also requires
        // the size to be set in pixels.
        QCOMPARE(arrow->font().pixelSize(), pixelSize);
        QVERIFY(arrow->font().bold());
    }
}

void TestMainWindow::indicatorsAreInTheirRows() {
    const auto window = windowWithoutAdapter();
    // The layout gives the widgets their final places only once the window is shown and its events
    // are handled; the y() comparisons below rely on that.
    window->show();
    QCoreApplication::processEvents();
    for (int index = 0; index < 8; ++index) {
        QPushButton* gear = window->gearButtons[index];
        QCOMPARE(gear->text(), QString::number(index + 1));
        // Odd gears share the upper row, even gears the lower one.
        QCOMPARE(gear->y() == window->gearButtons[0]->y(), index % 2 == 0);
    }
    for (int index = 0; index < 16; ++index) {
        QPushButton* button = window->buttonsButtons[index];
        QCOMPARE(button->text(), QString::number(index + 1));
        // Buttons 1 to 8 must share the first button's height and 9 to 16 must not: index 7
        // expects true, index 8 expects false.
        QCOMPARE(button->y() == window->buttonsButtons[0]->y(), index < 8);
    }
    // x() is relative to a widget's parent, so the logo's origin is first mapped into the window's
    // coordinates to be comparable with the plot's left edge.
    QVERIFY(window->graphWidget->x() < window->logo1->mapTo(window.get(), QPoint(0, 0)).x());
}

void TestMainWindow::languageSwitchWritesTheTenTexts() {
    const auto window = windowWithoutAdapter();
    window->languageENG();
    QCOMPARE(ShownTexts::of(*window), ENGLISH_NOT_CONNECTED);
    // Choosing the language that is already active must change nothing.
    window->languageENG();
    QCOMPARE(ShownTexts::of(*window), ENGLISH_NOT_CONNECTED);
    window->languagePOL();
    QCOMPARE(ShownTexts::of(*window), POLISH_NOT_CONNECTED);
    // The calls above test the switch itself; the clicks test that each button is wired to its
    // language.
    QTest::mouseClick(window->buttonENG, Qt::LeftButton);
    QCOMPARE(ShownTexts::of(*window), ENGLISH_NOT_CONNECTED);
    QTest::mouseClick(window->buttonPOL, Qt::LeftButton);
    QCOMPARE(ShownTexts::of(*window), POLISH_NOT_CONNECTED);
}

void TestMainWindow::languageSwitchShowsTheConnectionStatusInItsColour() {
    auto hid = std::make_unique<SimulatedHidAccess>(1);
    MyWidget window(std::move(hid));
    // The check is called directly, so the test does not have to wait for a timer tick to get
    // connected.
    window.commonCheckConnection();
    QCOMPARE(window.labelStatus->text(), utf8("Urządzenie podłączone!"));
    QCOMPARE(window.labelStatus->styleSheet(), QStringLiteral("color: green"));

    // This text belongs to neither language. The switch must replace it with the connected text,
    // which shows that it goes by the connection's state and does not translate what the label
    // happens to show.
    window.labelStatus->setText(QStringLiteral("something went wrong :("));
    window.languageENG();
    QCOMPARE(window.labelStatus->text(), utf8("Device connected!"));
    QCOMPARE(window.labelStatus->styleSheet(), QStringLiteral("color: green"));
    window.languagePOL();
    QCOMPARE(window.labelStatus->text(), utf8("Urządzenie podłączone!"));
}

void TestMainWindow::languageSwitchLeavesOtherWidgetsAlone() {
    const auto window = windowWithoutAdapter();
    window->languageENG();
    QCOMPARE(window->windowTitle(), utf8("Drelvan, Logitech shifter calibration"));
    QCOMPARE(window->groupBoxStatus->title(), utf8("Status"));
    QCOMPARE(window->buttonSeqG25->text(), utf8("Ustaw linie dla sekwencji (tylko G25)"));
    QVERIFY(!window->buttonSeqG25->isEnabled());
    // The stored text must stay Polish as well, not just the caption on the button.
    QCOMPARE(window->texts.str_seqG25, utf8("Ustaw linie dla sekwencji (tylko G25)"));
    QCOMPARE(window->buttonG29->text(), utf8("G29"));
    QCOMPARE(window->gearButtons[5]->text(), utf8("6"));
    QCOMPARE(window->buttonPOL->text(), QString());
    // Without an adapter the switch must not colour the status, unlike the connected case, where
    // it is green.
    QVERIFY(window->labelStatus->styleSheet().isEmpty());
}

void TestMainWindow::indicatorClickSendsNothing() {
    WindowUnderTest test;
    // The link must be connected and idle before the clicks: on an unconnected link, an empty list
    // of reports would prove nothing. The list must also hold nothing from the connecting itself,
    // as it is expected to be empty at the end.
    QVERIFY(test.connectAndSettle());
    MyWidget& window = *test.window;
    window.show();
    const QString statusBefore = window.labelStatus->text();
    // This makes 26 clicks: 8 gears, 16 buttons and two of the arrows.
    for (QPushButton* indicator : window.gearButtons + window.buttonsButtons +
                                      QList<QPushButton*>{window.buttonUp, window.buttonLeft})
        QTest::mouseClick(indicator, Qt::LeftButton);
    // A report would have gone out within the click, or after something the click posted, or
    // would wait in the sender: nothing is posted any more and the sender is idle.
    QCoreApplication::processEvents();
    QVERIFY(!window.link->isBusy());
    QVERIFY(test.adapter().received().empty());
    QCOMPARE(window.labelStatus->text(), statusBefore);
}

QTEST_MAIN(TestMainWindow)
#include "main_window_test.moc"
