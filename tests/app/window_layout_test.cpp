// The right column as the user meets it: its parts from top to bottom with their pictures, and,
// on screens of common sizes, a window that fits the screen with every part of the column within
// reach, and that keeps a square plot of a usable size when it is not maximized. The offscreen
// platform shows the screens of common_screens.json side by side.

#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QWindow>
#include <QtTest>

#include "app/application.h"
#include "app/column_scroll_area.h"
#include "app/embedded_images.h"
#include "app/window_placement.h"
#include "plot/plot_area.h"
#include "window_under_test.h"

namespace {

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

QScreen* screenOfSize(const QSize& size) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().size() == size) return screen;
    return nullptr;
}

// The parts of the right column, top to bottom.
QList<QWidget*> rightColumn(const MyWidget& window) {
    return {window.logo1,
            window.groupBoxStatus,
            window.groupBoxGearLayout,
            window.groupBoxCalibration,
            window.groupBoxGears,
            window.groupBoxSeqGears,
            window.groupBoxLRSeq,
            window.groupLanguage};
}

QRect rectInWindow(const QWidget& window, const QWidget& widget) {
    return {widget.mapTo(&window, QPoint(0, 0)), widget.size()};
}

// Whether the whole widget is in sight: shown, and clipped neither by the widgets it lies in nor
// by the window.
bool wholeInSight(const MyWidget& window, const QWidget& widget) {
    const QRect rect = rectInWindow(window, widget);
    QRect unclipped = rect;
    for (const QWidget* outer = widget.parentWidget(); outer; outer = outer->parentWidget()) {
        unclipped &= rectInWindow(window, *outer);
        if (outer == &window) break;
    }
    return widget.isVisible() && unclipped == rect;
}

QString sizeText(QSize size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// Where the widget and the widgets it lies in are, for failure messages.
QString describe(const MyWidget& window, const QWidget& widget) {
    QStringList places;
    for (const QWidget* inner = &widget; inner != &window; inner = inner->parentWidget()) {
        const QRect rect = rectInWindow(window, *inner);
        places << QStringLiteral("%1 at %2,%3 size %4x%5")
                      .arg(QString::fromLatin1(inner->metaObject()->className()))
                      .arg(rect.x())
                      .arg(rect.y())
                      .arg(rect.width())
                      .arg(rect.height());
    }
    places << QStringLiteral("a window of %1x%2").arg(window.width()).arg(window.height());
    return places.join(QStringLiteral(" in "));
}

// The same pixels, whatever the formats the images are kept in.
bool samePicture(const QImage& shown, const QImage& embedded) {
    return shown.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
           embedded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A click the way the user makes it: at a point of the window, delivered by the window system
// to whatever widget lies there.
void clickAt(MyWidget& window, QPoint point) {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point);
}

// The vertical scroll bar the user sees in the window, if there is one.
QScrollBar* shownVerticalScrollBar(const MyWidget& window) {
    for (QScrollBar* bar : window.findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Vertical && bar->isVisible()) return bar;
    return nullptr;
}

// Clicks the flag button where it is shown and says whether the click reached it: the button
// must lie on the screen, with nothing over its middle.
bool clickFlag(MyWidget& window, QPushButton* flag) {
    const QRect rect = rectInWindow(window, *flag);
    const QRect onScreen(window.mapToGlobal(rect.topLeft()), rect.size());
    if (!window.screen()->availableGeometry().contains(onScreen) ||
        window.childAt(rect.center()) != flag) {
        qWarning("%s", qPrintable(describe(window, *flag)));
        return false;
    }
    clickAt(window, rect.center());
    return true;
}

}  // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT
public:
    // Before the application object exists: the platform with the screens of common sizes.
    static void initMain() {
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" COMMON_SCREENS_FILE);
    }

private slots:
    void initTestCase();

    void rightColumnInOrderWithItsPictures();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void restoredWindowKeepsASquarePlot_data();
    void restoredWindowKeepsASquarePlot();
};

void WindowLayoutTest::initTestCase() {
    setUpApplication(*qApp);  // the program's style and palette, which the sizes depend on
    QCOMPARE(QGuiApplication::screens().size(), 4);
}

void WindowLayoutTest::rightColumnInOrderWithItsPictures() {
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.resize(1400, 1300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const int plotRight = rectInWindow(window, *window.graphWidget).right();
    int above = -1;
    for (const QWidget* part : rightColumn(window)) {
        const QRect rect = rectInWindow(window, *part);
        QVERIFY2(rect.left() > plotRight && rect.top() > above,
                 qPrintable(describe(window, *part)));
        above = rect.bottom();
    }

    const EmbeddedImages& images = embeddedImages();
    QVERIFY(samePicture(window.logo1->pixmap().toImage(), images.qim_logo));
    const QSize flagSize(80, 40);
    QVERIFY(samePicture(window.buttonPOL->icon().pixmap(flagSize).toImage(), images.qim_pol));
    QVERIFY(samePicture(window.buttonENG->icon().pixmap(flagSize).toImage(), images.qim_eng));
}

void WindowLayoutTest::windowFitsTheScreen_data() {
    QTest::addColumn<QSize>("screenSize");
    QTest::addColumn<bool>("maximized");  // or as narrow as it goes and as high as the screen
    QTest::addColumn<bool>("columnFits");
    QTest::newRow("1366 x 768") << QSize(1366, 768) << true << false;
    QTest::newRow("1366 x 768, the narrowest window") << QSize(1366, 768) << false << false;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << true << false;
    QTest::newRow("2560 x 1440, the column fits") << QSize(2560, 1440) << true << true;
}

// The window lies within the screen's available area, and it cannot be made larger than that
// area: its minimum size fits as well, and a window manager honours a minimum size. Every part
// of the column comes wholly into sight: at once where the column fits, with no scroll bar; by
// clicking the column's scroll bar down from its top where it does not.
void WindowLayoutTest::windowFitsTheScreen() {
    QFETCH(QSize, screenSize);
    QFETCH(bool, maximized);
    QFETCH(bool, columnFits);
    QScreen* screen = screenOfSize(screenSize);
    QVERIFY(screen);
    const QRect available = screen->availableGeometry();
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.setScreen(screen);
    window.move(available.topLeft());
    if (maximized) {
        window.showMaximized();
    } else {
        window.show();
        window.resize(window.minimumWidth(),
                      available.height() - (window.frameGeometry().height() - window.height()));
    }
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.screen(), screen);

    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(sizeText(window.frameGeometry().size())));
    const QSize smallestFrame =
        window.minimumSize() + window.frameGeometry().size() - window.size();
    QVERIFY2(available.size().boundedTo(smallestFrame) == smallestFrame,
             qPrintable(sizeText(smallestFrame)));

    const QList<QWidget*> column = rightColumn(window);
    QSet<const QWidget*> seenWhole;
    const auto noteWholeParts = [&] {
        for (const QWidget* part : column)
            if (wholeInSight(window, *part)) seenWhole << part;
    };
    if (columnFits) {
        // The window is small until it is maximized, and shows a scroll bar until then.
        QTRY_VERIFY(!shownVerticalScrollBar(window));
        // Nothing lies around the column: it starts as high as the plot, and its parts reach as
        // close to the window's right edge as the plot comes to the left one. The plot and the
        // column share the window's width evenly, as two plain neighbours do.
        const QRect plot = rectInWindow(window, *window.graphWidget);
        QCOMPARE(rectInWindow(window, *window.logo1).top(), plot.top());
        for (const QWidget* part : column) {
            QCOMPARE(window.width() - 1 - rectInWindow(window, *part).right(), plot.left());
            QCOMPARE(part->width(), plot.width());
        }
    } else {
        QTRY_VERIFY(shownVerticalScrollBar(window));
        QVERIFY2(wholeInSight(window, *window.logo1), qPrintable(describe(window, *window.logo1)));
        // The arrow at the bar's lower end, clicked until the column's last part is in sight.
        QScrollBar* scrollBar = shownVerticalScrollBar(window);
        const QRect bar = rectInWindow(window, *scrollBar);
        const QPoint downArrow(bar.center().x(), bar.bottom() - bar.width() / 2);
        QCOMPARE(window.childAt(downArrow), scrollBar);
        QVERIFY(QTest::qWaitFor([&] {
            noteWholeParts();
            if (seenWhole.contains(window.groupLanguage)) return true;
            clickAt(window, downArrow);
            return false;
        }));
    }
    noteWholeParts();
    for (const QWidget* part : column)
        QVERIFY2(seenWhole.contains(part), qPrintable(describe(window, *part)));
    // Scrolling keeps the natural sizes.
    QVERIFY(window.logo1->width() >= 300 && window.logo1->height() >= 300);
    QCOMPARE(window.groupBoxSeqGears->height(), 200);

    QVERIFY(clickFlag(window, window.buttonENG));
    QCOMPARE(window.groupLanguage->title(), QStringLiteral("Language"));
    QCOMPARE(window.button1DVP->text(), QStringLiteral("Read values stored in device"));
    QVERIFY(clickFlag(window, window.buttonPOL));
    QCOMPARE(window.groupLanguage->title(), utf8("Język"));
}

void WindowLayoutTest::restoredWindowKeepsASquarePlot_data() {
    QTest::addColumn<QSize>("screenSize");
    QTest::addColumn<int>("smallestSide");  // of the restored plot
    QTest::addColumn<bool>("evenShare");    // maximized, the plot as wide as the column
    QTest::newRow("1366 x 768") << QSize(1366, 768) << 500 << true;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << 500 << true;
    QTest::newRow("2560 x 1440") << QSize(2560, 1440) << 500 << true;
    // Too narrow for the column beside a plot of 500: the plot takes what is left, which is more
    // than half the maximized window.
    QTest::newRow("800 x 600") << QSize(800, 600) << 400 << false;
}

// The window as the program shows it: maximized, with the plot as high as the window and, where
// the screen is not too small, as wide as the column beside it, as two plain neighbours share a
// row. Restored, the plot is a square of at least 500 pixels where the screen has room for it,
// beside the column at its natural width, and the window stands in the middle of the screen's
// available area; made as small as it goes, the plot keeps its size.
void WindowLayoutTest::restoredWindowKeepsASquarePlot() {
    QFETCH(QSize, screenSize);
    QFETCH(int, smallestSide);
    QFETCH(bool, evenShare);
    QScreen* screen = screenOfSize(screenSize);
    QVERIFY(screen);
    const QRect available = screen->availableGeometry();
    WindowUnderTest test(0);
    MyWidget& window = *test.window;
    window.setScreen(screen);
    showMainWindow(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.screen(), screen);
    QVERIFY(window.isMaximized());
    const QMargins margins = window.layout()->contentsMargins();
    const auto plot = [&] { return rectInWindow(window, *window.graphWidget); };
    if (evenShare)
        QTRY_VERIFY2(qAbs(plot().width() - window.columnArea->width()) <= 1,
                     qPrintable(describe(window, *window.graphWidget)));
    QTRY_COMPARE(plot().height(), window.height() - margins.top() - margins.bottom());

    window.showNormal();
    QTRY_VERIFY(!window.isMaximized() && window.width() < available.width());
    QTRY_COMPARE(plot().width(), plot().height());
    QVERIFY2(plot().width() >= smallestSide, qPrintable(describe(window, *window.graphWidget)));
    QCOMPARE(window.columnArea->width(), window.columnArea->sizeHint().width());
    const QRect frame = window.frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(sizeText(frame.size())));
    // Centred, give or take the frame, which is not known before the window is first shown.
    const QPoint offCentre = frame.center() - available.center();
    const QSize frameMargins = frame.size() - window.size();
    QVERIFY2(
        qAbs(offCentre.x()) <= frameMargins.width() && qAbs(offCentre.y()) <= frameMargins.height(),
        qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));

    const int side = plot().width();
    window.resize(1, 1);
    QTRY_COMPARE(window.size(), window.minimumSize());
    QCOMPARE(plot().size(), QSize(side, side));
}

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
