// Start-up as the program does it: look and feel, the optional icon file, the embedded images,
// the command line, and the exit status when the window is closed.

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QProcess>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/application.h"
#include "app/embedded_images.h"
#include "app/my_widget.h"
#include "message_capture.h"
#include "simulator/simulated_adapter.h"

namespace {

// The window over an empty simulated bus, so that an adapter attached to the machine is left
// alone.
std::unique_ptr<MyWidget> windowWithoutAdapter() {
    return std::make_unique<MyWidget>(std::make_unique<SimulatedHidAccess>(0));
}

// Runs `body` with the given folder as the working directory.
template <typename Body>
void inDirectory(const QString& directory, Body body) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(directory);
    body();
    QDir::setCurrent(previous);
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void fusionStyleAndDarkPalette();
    void knownByItsDesktopEntry();
    void missingIconFileIsSilent();
    void presentIconFileIsUsed();
    void embeddedImagesAreDecodedToRgba_data();
    void embeddedImagesAreDecodedToRgba();
    void commandLine_data();
    void commandLine();
    void closingTheWindowEndsTheLoopWithZero();
};

void TestStartup::fusionStyleAndDarkPalette() {
    setUpApplication(*qApp);
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));

    const struct {
        QPalette::ColorRole role;
        QColor colour;
    } expected[] = {
        {QPalette::Window, QColor(53, 53, 53)},
        {QPalette::WindowText, Qt::white},
        {QPalette::Base, QColor(25, 25, 25)},
        {QPalette::AlternateBase, QColor(53, 53, 53)},
        {QPalette::ToolTipBase, Qt::black},
        {QPalette::ToolTipText, Qt::white},
        {QPalette::Text, Qt::white},
        {QPalette::Button, QColor(53, 53, 53)},
        {QPalette::ButtonText, Qt::white},
        {QPalette::BrightText, QColor(255, 0, 0)},
        {QPalette::Link, QColor(42, 130, 218)},
        {QPalette::Highlight, QColor(42, 130, 218)},
        {QPalette::HighlightedText, Qt::black},
    };
    const QPalette palette = QApplication::palette();
    for (const auto& [role, colour] : expected) {
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(palette.color(group, role), colour);
    }
}

// The Wayland application id (Qt's desktop file name) and the X11 window class (the application's
// name) are the desktop entry's id.
void TestStartup::knownByItsDesktopEntry() {
    setUpApplication(*qApp);
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("shifter-calibration"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("shifter-calibration"));
}

void TestStartup::missingIconFileIsSilent() {
    QTemporaryDir empty;
    {
        const MessageCapture messages;
        inDirectory(empty.path(), [] { setUpApplication(*qApp); });
    }
    const QStringList messages = MessageCapture::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    QVERIFY(QApplication::windowIcon().pixmap(32).isNull());

    // The window shows its own embedded icon either way.
    QVERIFY(!windowWithoutAdapter()->windowIcon().isNull());
}

void TestStartup::presentIconFileIsUsed() {
    QTemporaryDir folder;
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    QImageWriter writer(folder.filePath(QStringLiteral("DV2.ico")), "ico");
    QVERIFY2(writer.write(icon), qPrintable(writer.errorString()));
    inDirectory(folder.path(), [] { setUpApplication(*qApp); });
    QVERIFY(!QApplication::windowIcon().pixmap(32).isNull());
}

void TestStartup::embeddedImagesAreDecodedToRgba_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("size");
    const EmbeddedImages& images = embeddedImages();
    QTest::newRow("logo") << images.qim_logo << QSize(300, 300);
    QTest::newRow("Polish flag") << images.qim_pol << QSize(80, 40);
    QTest::newRow("British flag") << images.qim_eng << QSize(80, 40);
    QTest::newRow("window icon") << images.qim_ico << QSize(64, 64);
}

void TestStartup::embeddedImagesAreDecodedToRgba() {
    QFETCH(QImage, image);
    QFETCH(QSize, size);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
}

void TestStartup::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");    // -1: the window opens and stays
    QTest::addColumn<QString>("output");  // what standard output starts with, or for a window
                                          // what it shows before long
    QTest::addColumn<QString>("errors");

    const QString version = QStringLiteral("shifter-calibration " SHIFTER_VERSION "\n");
    // Without an adapter, the keep-alive's complaint 5 s after start shows the event loop runs.
    const QString noAdapter = QStringLiteral("cannot send maintenance mode");
    QTest::newRow("none") << QStringList{} << -1 << noAdapter << QString();
    // The echo of the identity reply of the simulated adapter (device code 7, firmware 3).
    QTest::newRow("--demo") << QStringList{"--demo"} << -1 << QStringLiteral("0 1 0 7 0 3 ")
                            << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
    QTest::newRow("--help") << QStringList{"--demo", "--help"} << 0
                            << QStringLiteral("Usage: shifter-calibration [--demo] [--guided]\n")
                            << QString();
    // Qt's options have no effect: Qt never sees them, the window opens as without them. Had Qt
    // been given this one, it would have ended the program for want of that platform plugin.
    QTest::newRow("Qt's own options")
        << QStringList{"-platform", "no-such-platform", "-style", "windows"} << -1 << noAdapter
        << QString();
}

// The program reads its options before the application object exists and hands Qt none of
// them. Answers on the terminal come without a display: on the xcb platform with no X server,
// making the application object would end the program with Qt's fatal error instead. A window
// that opens runs on the offscreen platform; in demo mode it finds the built-in adapter.
void TestStartup::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    const bool opensWindow = exitCode < 0;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       opensWindow ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SHIFTER_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());
    if (opensWindow) {
        QString written;
        const auto writtenSoFar = [&] {
            written += QString::fromLocal8Bit(program.readAllStandardOutput());
            return written;
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            writtenSoFar().contains(output) || program.state() != QProcess::Running, 30'000);
        QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());
        QVERIFY(written.contains(output));
        program.kill();
        program.waitForFinished();
        return;
    }
    QVERIFY(program.waitForFinished());
    const QString shownErrors = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == exitCode, qPrintable(shownErrors));
    QVERIFY(QString::fromLocal8Bit(program.readAllStandardOutput()).startsWith(output));
    QCOMPARE(shownErrors, errors);
}

void TestStartup::closingTheWindowEndsTheLoopWithZero() {
    const auto window = windowWithoutAdapter();
    window->showMaximized();
    QVERIFY(window->isMaximized());
    QTimer::singleShot(200, window.get(), &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
}

QTEST_MAIN(TestStartup)
#include "startup_test.moc"
