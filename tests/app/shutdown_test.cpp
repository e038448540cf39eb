// Closing the window ends the program cleanly, whatever the adapter link is doing at that moment:
// the event loop returns 0, nothing reaches standard error, the reader threads are joined, every
// adapter handle is released, and no report is handled or sent afterwards. The window runs as
// the program runs it (the same look, shown maximized, its timers running, closed inside
// exec()), over a simulated adapter that outlives it. The built program cannot reach a simulated
// adapter; it is started on a virtual X display of its own and closed the way a window manager
// closes a window when the user clicks its close button.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "adapter/adapter_link.h"
#include "adapter/diagnostics.h"
#include "app/application.h"
#include "app/my_widget.h"
#include "app/termination_signals.h"
#include "diagnostic_capture.h"
#include "message_capture.h"
#include "plot/limit_line.h"
#include "simulator/simulated_adapter.h"

using namespace std::chrono_literals;

namespace {

constexpr int SETTLE_TIMEOUT_MS = 10'000;
constexpr int PROGRAM_TIMEOUT_MS = 30'000;
constexpr std::uint16_t STICK_X = 100;
constexpr std::uint16_t STICK_Y = 200;
const std::vector<std::uint8_t> POSITION{0, 15, 1, 44, 2, 38, 4, 128, 0};

// The process's threads, after Qt's thread pool has ended the idle threads that it keeps for
// converting large images.
std::size_t threadCount() {
    QThreadPool::globalInstance()->waitForDone();
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Runs the event loop until the report gap after a send at `sent` has run out. Qt fires due
// timers in the order of their deadlines, so once a timer due after that fires, a gap timer
// that outlived its sender would have fired too.
void runEventLoopPastGapAfter(std::chrono::steady_clock::time_point sent) {
    // Counted from the return of the send, a moment after the adapter stamped it.
    constexpr auto returnMargin = 20ms;
    const auto gapEnd =
        sent + std::chrono::milliseconds(ReportSender::REPORT_GAP_MS) + returnMargin;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(gapEnd - std::chrono::steady_clock::now());
    bool passed = false;
    QTimer::singleShot(std::max(left, 0ms), Qt::PreciseTimer, [&passed] { passed = true; });
    QTRY_VERIFY(passed);
}

// The window as the program shows it, over one simulated adapter that outlives it.
struct Scene {
    Scene() {
        auto access = std::make_unique<SimulatedHidAccess>();
        adapter = access->adapter().shared_from_this();
        window = std::make_unique<MyWidget>(std::move(access));
        window->showMaximized();
    }
    ~Scene() { adapter->stopPositionStream(); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::shared_ptr<SimulatedAdapter> adapter;
    std::unique_ptr<MyWidget> window;
};

// Where the adapter link stands when the window is closed.
struct Situation {
    // Wait until the connection's read-backs are sent and answered.
    bool settleFirst = false;
    // Runs before the event loop starts.
    std::function<void(Scene&)> before;
    // Runs in the event loop just before the window closes; says whether the situation holds.
    std::function<bool(Scene&)> atClose;
    // The adapter is unplugged while the window's close waits for the reader to stop.
    bool unpluggedDuringClose = false;
};

// A virtual X display, running while the object lives.
class VirtualDisplay {
public:
    VirtualDisplay() {
        // -displayfd 1: the server picks a free display and writes its number to its output.
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                               QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1280x1024x24")});
    }
    ~VirtualDisplay() {
        server_.terminate();
        server_.waitForFinished();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N" once the server accepts clients; empty when it did not start.
    QString name() {
        if (!QTest::qWaitFor([this] { return server_.canReadLine(); }, PROGRAM_TIMEOUT_MS))
            return {};
        return u':' + QString::fromLatin1(server_.readLine().trimmed());
    }

private:
    QProcess server_;
};

template <typename Reply>
std::unique_ptr<Reply, void (*)(void*)> owned(Reply* reply) {
    return {reply, &std::free};
}

// A client of the X display that does what a window manager does: tells a window by its class,
// and closes it.
class WindowCloser {
public:
    explicit WindowCloser(const QString& display)
        : connection_(xcb_connect(display.toLatin1().constData(), nullptr)) {}
    ~WindowCloser() { xcb_disconnect(connection_); }
    WindowCloser(const WindowCloser&) = delete;
    WindowCloser& operator=(const WindowCloser&) = delete;

    bool connected() const { return xcb_connection_has_error(connection_) == 0; }

    // The mapped top-level window of the process, if it has one yet.
    std::optional<xcb_window_t> windowOf(qint64 processId) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const auto tree =
            owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr));
        if (!tree) return std::nullopt;
        const xcb_atom_t processAtom = atom("_NET_WM_PID");
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const auto attributes = owned(xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            const auto property = owned(xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, children[i], processAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr));
            std::uint32_t owner = 0;
            if (!property || xcb_get_property_value_length(property.get()) != sizeof owner)
                continue;
            std::memcpy(&owner, xcb_get_property_value(property.get()), sizeof owner);
            if (owner == processId) return children[i];
        }
        return std::nullopt;
    }

    // The request that a window manager sends when the user clicks the window's close button.
    void askToClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    // The window's WM_CLASS: its instance and class names, each ended by a zero byte.
    QByteArray windowClass(xcb_window_t window) {
        const auto property = owned(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            nullptr));
        if (!property) return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(property.get())),
                          xcb_get_property_value_length(property.get()));
    }

private:
    xcb_atom_t atom(const char* name) {
        const auto reply = owned(xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    xcb_connection_t* connection_;
};

}  // namespace

Q_DECLARE_METATYPE(Situation)

class ShutdownTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void closingEndsCleanly_data();
    void closingEndsCleanly();
    void closingLetsARunningWriteBackFinish_data();
    void closingLetsARunningWriteBackFinish();
    // Last: under ThreadSanitizer a process that has started a program may start no thread.
    void builtProgramClosedThroughItsWindowExitsWithZero_data();
    void builtProgramClosedThroughItsWindowExitsWithZero();
    void builtProgramOutlivesItsStandardOutput_data();
    void builtProgramOutlivesItsStandardOutput();

private:
    int handledAfterClose_ = 0;
    bool windowGone_ = false;
};

void ShutdownTest::initTestCase() {
    setUpApplication(*qApp);
    setDiagnosticSink([this](std::string_view) {
        if (windowGone_) ++handledAfterClose_;
    });
}

void ShutdownTest::cleanup() {
    handledAfterClose_ = 0;
    windowGone_ = false;
}

void ShutdownTest::closingEndsCleanly_data() {
    QTest::addColumn<Situation>("situation");
    const auto nothing = [](Scene&) {};
    QTest::newRow("streaming, nothing to send")
        << Situation{true, nothing, [](Scene& scene) { return !scene.window->link->isBusy(); }};
    QTest::newRow("streaming, a read-back waits for its gap")
        << Situation{false, nothing, [](Scene& scene) { return scene.window->link->isBusy(); }};
    QTest::newRow("unplugged, the watchdog has not noticed yet")
        << Situation{false,
                     [](Scene& scene) {
                         scene.adapter->unplug();
                         scene.window->timer2->start();  // a full watchdog period from now
                     },
                     [](Scene& scene) {
                         return scene.window->link->isConnected() && !scene.adapter->isPluggedIn();
                     }};
    QTest::newRow("unplugged while the close waits for the reader")
        << Situation{false, nothing, [](Scene&) { return true; }, true};
}

void ShutdownTest::closingEndsCleanly() {
    QFETCH(Situation, situation);
    const std::size_t threadsBefore = threadCount();
    Scene scene;

    scene.window->commonCheckConnection();
    QVERIFY(scene.window->link->isConnected());
    scene.adapter->setStick(STICK_X, STICK_Y);
    scene.adapter->startPositionStream(500us);
    if (situation.settleFirst)
        QTRY_VERIFY_WITH_TIMEOUT(
            scene.window->link->identityReplied() && !scene.window->link->isBusy(),
            SETTLE_TIMEOUT_MS);
    QTRY_COMPARE(scene.window->link->state().AXISX, STICK_X);  // positions arrive
    situation.before(scene);

    bool situationHeld = false;
    {
        const MessageCapture messages;
        QTimer::singleShot(0, scene.window.get(), [&] {
            situationHeld = situation.atClose(scene);
            scene.window->close();
        });
        QCOMPARE(QApplication::exec(), 0);
        // The event loop has ended, so nothing sends any more while a reader holds the handle.
        if (situation.unpluggedDuringClose)
            QVERIFY(
                scene.adapter->unplugDuringNextClose(std::chrono::milliseconds(SETTLE_TIMEOUT_MS)));
        // A report that the reader posted after the loop had ended goes away with the window.
        std::thread([post = scene.window->link->replyCallback()] { post(POSITION); }).join();
        const std::vector<ReceivedReport> sentBeforeClose = scene.adapter->received();
        scene.window.reset();
        windowGone_ = true;
        QVERIFY(situationHeld);
        QCOMPARE(scene.adapter->unplugsDuringClose(), situation.unpluggedDuringClose ? 1 : 0);

        // Nobody reads the adapter any more, and a gap that was pending sends nothing.
        const HandleCounts counts = scene.adapter->handleCounts();
        QCOMPARE(counts.closed, counts.opened);
        QCOMPARE(counts.readersJoined, counts.readersStarted);
        QCOMPARE(scene.adapter->liveHandleCount(), 0);
        QVERIFY(!scene.adapter->deliver(POSITION));
        runEventLoopPastGapAfter(sentBeforeClose.back().at);
        QCOMPARE(scene.adapter->received().size(), sentBeforeClose.size());
        QCOMPARE(handledAfterClose_, 0);
        QCOMPARE(MessageCapture::take(), QStringList{});
    }

    scene.adapter->stopPositionStream();
    QTRY_COMPARE(threadCount(), threadsBefore);
}

void ShutdownTest::builtProgramClosedThroughItsWindowExitsWithZero_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("adapter") << QStringList{};
    QTest::newRow("demo") << QStringList{QStringLiteral("--demo")};
}

// The window carries the desktop entry's id as its class, by which a dock or a task bar puts it
// with its launcher, and closes as a window manager asks it to.
void ShutdownTest::builtProgramClosedThroughItsWindowExitsWithZero() {
    QFETCH(QStringList, arguments);
    VirtualDisplay display;
    const QString displayName = display.name();
    QVERIFY2(!displayName.isEmpty(), "Xvfb did not start");
    // A desktop session has a private runtime folder; without one, Qt says so on standard error.
    const QTemporaryDir runtimeFolder;
    QVERIFY(runtimeFolder.isValid());

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SHIFTER_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());

    WindowCloser closer(displayName);
    QVERIFY(closer.connected());
    std::optional<xcb_window_t> window;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (window = closer.windowOf(program.processId())).has_value(),
        qPrintable(QStringLiteral("no window of the program (%1); its standard error: %2")
                       .arg(program.state() == QProcess::Running ? QStringLiteral("running")
                                                                 : QStringLiteral("ended"),
                            QString::fromLocal8Bit(program.readAllStandardError()))),
        PROGRAM_TIMEOUT_MS);
    QCOMPARE(closer.windowClass(*window),
             QByteArray("shifter-calibration\0shifter-calibration\0", 40));
    closer.askToClose(*window);

    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, PROGRAM_TIMEOUT_MS);
    QCOMPARE(program.readAllStandardError(), QByteArray());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// How the user stops the program.
enum class Stop { CloseButton, Terminate, Interrupt };

void ShutdownTest::closingLetsARunningWriteBackFinish_data() {
    QTest::addColumn<int>("stop");
    QTest::addColumn<bool>("behindARead");   // the drop waits behind a read-back that runs
    QTest::addColumn<int>("sendMs");         // how long the adapter takes each report
    QTest::addColumn<bool>("partnerFails");  // the adapter refuses the pushed right line
    QTest::newRow("close button") << int(Stop::CloseButton) << false << 0 << false;
    QTest::newRow("SIGTERM") << int(Stop::Terminate) << false << 0 << false;
    QTest::newRow("SIGINT") << int(Stop::Interrupt) << false << 0 << false;
    QTest::newRow("close button, the drop behind a read-back")
        << int(Stop::CloseButton) << true << 0 << false;
    QTest::newRow("SIGTERM, the drop behind a read-back")
        << int(Stop::Terminate) << true << 0 << false;
    // The read's send returns at 0.5 s, the left report goes out at 0.7 s and is still in
    // flight when time is up at 1 s: the pushed right line cannot go out in time.
    QTest::newRow("close button, too slow an adapter for the drop behind a read-back")
        << int(Stop::CloseButton) << true << 500 << false;
    // The right line is kept for the adapter, which the program does not outlive.
    QTest::newRow("close button, the pushed line refused")
        << int(Stop::CloseButton) << false << 0 << true;
}

// The left line dropped past the right one, which it pushed: the program is stopped while the
// pushed line's report waits for its gap, or while the whole write-back waits behind a read-back.
// The write-back ends before the program does, so that the adapter does not keep crossed lines
// and holds what the user set; what cannot go out in time is named. The program exits with 0.
void ShutdownTest::closingLetsARunningWriteBackFinish() {
    QFETCH(int, stop);
    QFETCH(bool, behindARead);
    QFETCH(int, sendMs);
    QFETCH(bool, partnerFails);
    Scene scene;
    closeOnTerminationSignals(*scene.window);
    scene.window->commonCheckConnection();
    QTRY_VERIFY_WITH_TIMEOUT(scene.window->link->identityReplied() && !scene.window->link->isBusy(),
                             SETTLE_TIMEOUT_MS);
    scene.adapter->setSendDelay(std::chrono::milliseconds(sendMs));
    if (partnerFails)
        scene.adapter->setSendFails([](const protocol::OutputReport& report) {
            return report[1] == protocol::CMD_X_LINE_2;
        });

    DiagnosticCapture diagnostics;
    const LimitLines& lines = scene.window->lines;
    QTimer::singleShot(0, scene.window.get(), [&] {
        if (behindARead) scene.window->link->commonReadValues();
        lines[Line::Left]->setPosition(799);
        emit lines[Line::Left]->dragFinished(lines[Line::Left]);
        switch (Stop(stop)) {
            case Stop::CloseButton:
                scene.window->close();
                break;
            case Stop::Terminate:
                std::raise(SIGTERM);
                break;
            case Stop::Interrupt:
                std::raise(SIGINT);
                break;
        }
    });
    QCOMPARE(QApplication::exec(), 0);
    scene.window.reset();
    // Each value the user set reached the adapter, or was named as not written: on a machine
    // too loaded to send it within the close's time, or on a slow adapter.
    const QStringList notWritten = diagnostics.lines.filter("not written");
    const LinePositions held = scene.adapter->stored().lines;
    QVERIFY2(held.right == 809 || notWritten.contains("not written before closing: right 809"),
             qPrintable(notWritten.join(u'\n')));
    // On the slow adapter the left report is still in flight when the program closes.
    if (partnerFails) QCOMPARE(held.right, 370);
    if (sendMs == 0)
        QVERIFY2(held.left == 799 || notWritten.contains("not written before closing: left 799"),
                 qPrintable(notWritten.join(u'\n')));
    else
        QCOMPARE(held.right, 370);
}

void ShutdownTest::builtProgramOutlivesItsStandardOutput_data() {
    QTest::addColumn<bool>("readerGone");
    QTest::newRow("a reader that stalls") << false;
    QTest::newRow("a reader that has gone") << true;
}

// The demo mode echoes the stream of positions. Its standard output is a small pipe that nobody
// reads (a pager held) or whose reader has closed it (the program piped into head): the program
// goes on, and SIGTERM ends it as the close button does, with 0.
void ShutdownTest::builtProgramOutlivesItsStandardOutput() {
    QFETCH(bool, readerGone);
    int output[2];
    QVERIFY(pipe2(output, O_CLOEXEC) == 0);
    constexpr int pipeSize = 4096;
    QVERIFY(fcntl(output[1], F_SETPIPE_SZ, pipeSize) >= 0);
    QProcess program;
    program.setChildProcessModifier([writeEnd = output[1]] { dup2(writeEnd, STDOUT_FILENO); });
    program.start(QStringLiteral(SHIFTER_PROGRAM), {QStringLiteral("--demo")});
    QVERIFY(program.waitForStarted());
    close(output[1]);
    const auto waiting = [readEnd = output[0]] {
        int bytes = 0;
        return ioctl(readEnd, FIONREAD, &bytes) == 0 ? bytes : -1;
    };
    if (readerGone) {
        QTRY_VERIFY_WITH_TIMEOUT(waiting() > 0, PROGRAM_TIMEOUT_MS);
        close(output[0]);
        // The echo goes on into the closed pipe many times a second.
        QTest::qWait(500);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(waiting() >= pipeSize / 2, PROGRAM_TIMEOUT_MS);
    }
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, PROGRAM_TIMEOUT_MS);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    if (!readerGone) close(output[0]);
}

QTEST_MAIN(ShutdownTest)
#include "shutdown_test.moc"
