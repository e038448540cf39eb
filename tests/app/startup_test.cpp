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
    void missingIconFileIsSilent();
    void presentIconFileIsUsed();
    void embeddedImagesAreDecodedToRgba_data();
    void embeddedImagesAreDecodedToRgba();
    void commandLineHasNoEffect();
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

// Qt options given to the program would make it fail here: there is no X display to connect
// to. It runs on the offscreen platform because it never passes them on, and shows that it got
// as far as its event loop with its first line on standard output: the keep-alive's complaint
// about the missing adapter after 5 s, or the echo of an attached adapter's report.
void TestStartup::commandLineHasNoEffect() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SHIFTER_PROGRAM),
                  {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-style"),
                   QStringLiteral("windows"), QStringLiteral("--unknown-option")});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine() || program.state() != QProcess::Running, 30'000);
    QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());
    QVERIFY(program.canReadLine());
    program.kill();
    program.waitForFinished();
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
