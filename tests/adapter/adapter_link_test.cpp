// The adapter link as a whole: connection supervision, reply intake and report sender against
// the simulated adapter, with replies crossing threads as they do in the program.

#include "adapter/adapter_link.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "adapter/diagnostics.h"
#include "adapter/open_failure.h"
#include "adapter/reading_device.h"
#include "adapter/requests.h"
#include "device_send.h"
#include "diagnostic_capture.h"
#include "recording_status_display.h"
#include "report_text.h"
#include "simulator/simulated_adapter.h"

using namespace protocol;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {
const Bytes IDENTITY_REPLY{
    0, 1, 0, SimulatedAdapter::DEVICE_CODE, 0, SimulatedAdapter::FIRMWARE_VERSION, 0, 0, 0};
const char* const CANNOT_SEND = "cannot send maintenance mode";
// A read-back with its replies, and the identity reply's second read-back, take about 2.2 s.
constexpr int SETTLE_TIMEOUT_MS = 10'000;

// The link over simulated adapters, its watchdog ticked by hand.
struct Link {
    explicit Link(std::size_t adapters = 1) : hid(adapters) {}

    SimulatedAdapter& adapter() { return hid.adapter(); }
    void tick() { api.commonCheckConnection(); }
    // Done when the identity reply has been handled and no report is waiting to go out.
    bool settled() const { return api.identityReplied() && !api.isBusy(); }
    // With the adapter's answers held (SimulatedAdapter::holdAnswers): lets them come once the
    // read-back behind the identity request has begun (its first report has reached the adapter).
    // The identity reply then starts one more read-back; handled before the news that the
    // identity request's send returned, which the device's writer reports on a thread of its own,
    // it would find that read-back not begun and take its place. False if it did not begin.
    [[nodiscard]] bool answerOnceTheReadBackHasBegun() {
        const bool begun =
            QTest::qWaitFor([this] { return adapter().received().size() >= 2; }, SETTLE_TIMEOUT_MS);
        adapter().releaseAnswers();
        return begun;
    }

    SimulatedHidAccess hid;
    RecordingStatusDisplay status;
    AdapterLink api{hid, status};
};

// Reports of a type the adapter never sends, numbered in bytes 2 to 5, so that their echoes
// show the order in which they were handled.
constexpr std::uint8_t NUMBERED_TYPE = 99;

Bytes numberedReport(std::uint32_t n) {
    const auto byte = [n](int shift) { return static_cast<std::uint8_t>(n >> shift); };
    return {0, NUMBERED_TYPE, byte(24), byte(16), byte(8), byte(0), 0, 0, 0};
}

std::uint32_t numberIn(const QString& echo) {
    const QStringList bytes = echo.split(u' ');
    return bytes.at(2).toUInt() << 24 | bytes.at(3).toUInt() << 16 | bytes.at(4).toUInt() << 8 |
           bytes.at(5).toUInt();
}
}  // namespace

Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(std::function<void(Link&)>)

class AdapterLinkTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void connectingSendsIdentityAndReadBackThenOneMore_data();
    void connectingSendsIdentityAndReadBackThenOneMore();
    void statusFollowsTheAdapter();
    void failedAttemptClosesHandleAndNextTickRetries_data();
    void failedAttemptClosesHandleAndNextTickRetries();
    void firstListedAdapterIsUsed();
    void openFailureIsExplainedOncePerReason();
    void openFailureAdviceFitsTheSystem_data();
    void openFailureAdviceFitsTheSystem();
    void keepAlive_data();
    void keepAlive();
    void readBackStopsAtFirstFailedSend_data();
    void readBackStopsAtFirstFailedSend();
    void echoesEveryReportAndIgnoresShortOnes_data();
    void echoesEveryReportAndIgnoresShortOnes();
    void closingTheDeviceStopsItsReader();
    void reportsFromOtherThreadsAreHandledOnGuiThreadInOrder();
    void aFullQueueDropsTheNewestAndSaysSoOnce();
    void plugUnplugSoakLeavesNothingBehind();
    void aSlowAdapterNeverHoldsTheGuiThread_data();
    void aSlowAdapterNeverHoldsTheGuiThread();
    void readsThatFailAfterOpeningPileUpNothing();
    void aReadReplacedBeforeItBeganIsNotWaitedFor();
    void aReplyBeforeItsSendHasReturnedAnswersTheRead();

private:
    std::optional<DiagnosticCapture> diagnostics_;
};

void AdapterLinkTest::init() {
    diagnostics_.emplace();
}

void AdapterLinkTest::cleanup() {
    const bool offGuiThread = diagnostics_->writtenOffOwnThread();
    diagnostics_.reset();
    QVERIFY(!offGuiThread);
}

void AdapterLinkTest::connectingSendsIdentityAndReadBackThenOneMore_data() {
    QTest::addColumn<bool>("keepAliveDuringSequence");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("alone") << false << QStringList{IDENTITY} + READ_BACK + READ_BACK;
    // Asked for before the identity reply is handled: after the first read-back, before the
    // second.
    QTest::newRow("keep-alive asked meanwhile")
        << true << QStringList{IDENTITY} + READ_BACK + QStringList{MAINTENANCE} + READ_BACK;
}

void AdapterLinkTest::connectingSendsIdentityAndReadBackThenOneMore() {
    QFETCH(bool, keepAliveDuringSequence);
    QFETCH(QStringList, expected);
    Link link;
    link.adapter().setStored({.lines = {.gearUp = 710,
                                        .gearDown = 290,
                                        .left = 310,
                                        .right = 380,
                                        .seqUp = 590,
                                        .seqDown = 410},
                              .model = MODEL_G29});
    QSignalSpy models(&link.api, &AdapterLink::modelReported);

    link.adapter().holdAnswers();
    link.tick();
    if (keepAliveDuringSequence) link.api.sendMaintenanceMode();
    QVERIFY(link.answerOnceTheReadBackHasBegun());
    // The identity request and the read-back's first report go out back to back.
    QCOMPARE(reportTexts(link.adapter().received()).mid(0, 2),
             QStringList({IDENTITY, MAINTENANCE}));
    QTRY_VERIFY_WITH_TIMEOUT(link.settled(), SETTLE_TIMEOUT_MS);

    const std::vector<ReceivedReport> received = link.adapter().received();
    QCOMPARE(reportTexts(received), expected);
    QCOMPARE(reportsTooEarly(received, isReadBackRead), QStringList());

    // Both read-backs' replies reach the adapter state and the model notification.
    QTRY_COMPARE(models.size(), 2);
    QCOMPARE(models.at(1).at(0).toInt(), MODEL_G29);
    const LinePositions lines{
        .gearUp = 710, .gearDown = 290, .left = 310, .right = 380, .seqUp = 590, .seqDown = 410};
    QCOMPARE(link.api.state().plotValues, lines);
    QCOMPARE(link.api.state().plotChanged, ALL_LINE_REPLIES);

    // A later identity reply shows the connected entry, colour untouched, and reads nothing.
    link.status.take();
    QVERIFY(link.adapter().deliver(IDENTITY_REPLY));
    QTRY_COMPARE(link.status.calls(), QStringList{"entry 1"});
    QVERIFY(!link.api.isBusy());
    QCOMPARE(link.adapter().received().size(), received.size());
}

void AdapterLinkTest::statusFollowsTheAdapter() {
    struct Step {
        const char* what;
        std::function<void(Link&)> before;
        QStringList status;
        bool connected;
    };
    const auto unplug = [](Link& link) { link.adapter().unplug(); };
    const auto plugIn = [](Link& link) { link.adapter().plugIn(); };
    const auto nothing = [](Link&) {};
    const QStringList notFound{"entry 0", "red"};
    const QStringList found{"entry 1", "green"};
    const std::vector<Step> steps{
        {"no adapter", unplug, notFound, false},
        {"still none: repainted", nothing, notFound, false},
        {"plugged in", plugIn, found, true},
        {"connected: nothing changes", nothing, {}, true},
        {"unplugged", unplug, notFound, false},
        {"plugged in again", plugIn, found, true},
        {"unplugged, back but cannot be opened",
         [](Link& link) {
             link.adapter().unplug();
             link.adapter().setOpenFails(true);
             link.adapter().plugIn();
         },
         {"entry 0"},
         false},
        {"open fails again", nothing, {"entry 0"}, false},
        {"opens", [](Link& link) { link.adapter().setOpenFails(false); }, found, true},
    };

    Link link;
    QCOMPARE(link.status.take(), QStringList{});
    QCOMPARE(link.api.currentStatus(), 0);
    for (const Step& step : steps) {
        step.before(link);
        const int enumerations = link.hid.enumerationCount();
        link.tick();
        QVERIFY2(link.status.take() == step.status, step.what);
        QVERIFY2(link.api.isConnected() == step.connected, step.what);
        QVERIFY2(link.api.currentStatus() == (step.connected ? 1 : 0), step.what);
        // Only the connected handle is open: every other one was closed when it was given up.
        QVERIFY2(link.hid.openHandleCount() == (step.connected ? 1 : 0), step.what);
        QVERIFY2(link.hid.enumerationCount() - enumerations == (step.status.isEmpty() ? 0 : 1),
                 step.what);
        if (step.connected) QVERIFY2(!link.api.identityReplied(), step.what);
    }
}

void AdapterLinkTest::failedAttemptClosesHandleAndNextTickRetries_data() {
    QTest::addColumn<bool>("openFails");
    QTest::addColumn<QStringList>("status");
    // Right after start no colour has been set, and a failed open sets none.
    QTest::newRow("open fails") << true << QStringList{"entry 0"};
    QTest::newRow("callback registration fails")
        << false << QStringList{"entry 1", "green", "entry 0"};
}

void AdapterLinkTest::failedAttemptClosesHandleAndNextTickRetries() {
    QFETCH(bool, openFails);
    QFETCH(QStringList, status);
    Link link;
    link.adapter().setOpenFails(openFails);
    link.adapter().setCallbackRegistrationFails(!openFails);

    link.tick();
    QCOMPARE(link.status.take(), status);
    QVERIFY(!link.api.isConnected());
    QCOMPARE(link.api.currentStatus(), 0);
    QCOMPARE(link.hid.openHandleCount(), 0);
    QCOMPARE(link.adapter().received().size(), 0u);

    link.adapter().setOpenFails(false);
    link.adapter().setCallbackRegistrationFails(false);
    link.tick();
    QCOMPARE(link.status.take(), QStringList({"entry 1", "green"}));
    QVERIFY(link.api.isConnected());
    QTRY_COMPARE(reportTexts(link.adapter().received()), QStringList({IDENTITY, MAINTENANCE}));
}

void AdapterLinkTest::firstListedAdapterIsUsed() {
    Link link(2);
    link.tick();
    QVERIFY(link.api.isConnected());
    QTRY_COMPARE(reportTexts(link.adapter().received()), QStringList({IDENTITY, MAINTENANCE}));
    QCOMPARE(link.hid.adapter(1).received().size(), 0u);
    QCOMPARE(link.hid.adapter(1).liveHandleCount(), 0);
}

// Said on standard error and beside the status line when it starts and when its reason changes,
// not at every tick; taken back when the adapter opens.
void AdapterLinkTest::openFailureIsExplainedOncePerReason() {
    QStringList errors;
    setErrorSink([&errors](std::string_view line) { errors << QString::fromUtf8(line); });
    Link link;
    const QString denied =
        QString::fromStdString(explainOpenFailure("sim:0", SimulatedAdapter::OPEN_FAILURE));
    const QString busy =
        QStringLiteral("cannot open the adapter at sim:0: Device or resource busy");

    link.adapter().setOpenFails(true);
    for (int tick = 0; tick < 3; ++tick) link.tick();
    QCOMPARE(errors, QStringList{denied});
    QCOMPARE(QString::fromStdString(link.status.explanation()), denied);

    link.adapter().setOpenFails(true, "Device or resource busy");
    link.tick();
    link.tick();
    QCOMPARE(errors, (QStringList{denied, busy}));
    QCOMPARE(QString::fromStdString(link.status.explanation()), busy);

    link.adapter().setOpenFails(false);
    link.tick();
    QVERIFY(link.api.isConnected());
    QCOMPARE(link.status.explanation(), std::string());
    QCOMPARE(errors.size(), 2);
    setErrorSink({});
}

// One line, with advice that fits the system: the rule named where it is installed, the one
// command that installs it where it is not, and no pointer to files a system does not have.
void AdapterLinkTest::openFailureAdviceFitsTheSystem_data() {
    QTest::addColumn<QString>("installedRule");  // below the test's root; empty: none
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("advice");
    const QString reload =
        "reload udev (sudo udevadm control --reload-rules && sudo udevadm "
        "trigger) and plug the adapter in again; man shifterctl and "
        "shifterctl doctor tell more";
    QTest::newRow("rule from the package")
        << "usr/lib/udev/rules.d/60-shifter-adapter.rules"
        << "Permission denied"
        << "; this user may not open it although the udev rule "
           "/usr/lib/udev/rules.d/60-shifter-adapter.rules is installed: " +
               reload;
    QTest::newRow("rule of a local install")
        << "etc/udev/rules.d/60-shifter-adapter.rules"
        << "Operation not permitted"
        << "; this user may not open it although the udev rule "
           "/etc/udev/rules.d/60-shifter-adapter.rules is installed: " +
               reload;
    QTest::newRow("no rule") << ""
                             << "Permission denied"
                             << "; this user may not open it: install the udev rule (echo "
                                "'KERNEL==\"hidraw*\", ATTRS{idVendor}==\"16c0\", "
                                "ATTRS{idProduct}==\"0482\", TAG+=\"uaccess\"' | sudo tee "
                                "/etc/udev/rules.d/60-shifter-adapter.rules), " +
                                    reload;
    QTest::newRow("another reason") << ""
                                    << "No such device"
                                    << "";
}

void AdapterLinkTest::openFailureAdviceFitsTheSystem() {
    QFETCH(QString, installedRule);
    QFETCH(QString, reason);
    QFETCH(QString, advice);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    if (!installedRule.isEmpty()) {
        QVERIFY(QDir(root.path()).mkpath(QFileInfo(installedRule).path()));
        QFile rule(root.filePath(installedRule));
        QVERIFY(rule.open(QIODevice::WriteOnly));
    }
    const QString explanation = QString::fromStdString(
        explainOpenFailure("/dev/hidraw3", reason.toStdString(), root.path().toStdString()));
    QCOMPARE(explanation, "cannot open the adapter at /dev/hidraw3: " + reason + advice);
    QVERIFY(!explanation.contains(u'\n'));
}

void AdapterLinkTest::keepAlive_data() {
    QTest::addColumn<std::function<void(Link&)>>("setUp");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("complains");
    QTest::newRow("connected") << std::function<void(Link&)>([](Link& link) {
        link.tick();
        QTRY_VERIFY_WITH_TIMEOUT(link.settled(), SETTLE_TIMEOUT_MS);
        link.adapter().clearReceived();
    }) << QStringList{MAINTENANCE}
                               << false;
    QTest::newRow("never found") << std::function<void(Link&)>([](Link& link) {
        link.adapter().unplug();
        link.tick();
    }) << QStringList{} << true;
    QTest::newRow("unplugged") << std::function<void(Link&)>([](Link& link) {
        link.tick();
        link.adapter().unplug();
        link.tick();
        link.adapter().clearReceived();
    }) << QStringList{} << true;
}

void AdapterLinkTest::keepAlive() {
    QFETCH(std::function<void(Link&)>, setUp);
    QFETCH(QStringList, sent);
    QFETCH(bool, complains);
    Link link;
    setUp(link);
    QTRY_VERIFY(!link.api.isBusy());
    // The link's own timer fires once, as its period would: the keep-alive is what it sends.
    QTimer& keepAlive = link.api.keepAliveTimerForTests();
    keepAlive.setSingleShot(true);
    keepAlive.start(0);
    QTRY_VERIFY(!keepAlive.isActive());
    QTRY_VERIFY(!link.api.isBusy());
    QCOMPARE(reportTexts(link.adapter().received()), sent);
    QCOMPARE(diagnostics_->lines.count(CANNOT_SEND), complains ? 1 : 0);
}

void AdapterLinkTest::readBackStopsAtFirstFailedSend_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("every send fails") << MAINTENANCE << QStringList{};
    QTest::newRow("third read fails") << READ_BACK[3] << READ_BACK.mid(0, 3);
    QTest::newRow("last read fails") << READ_BACK[5] << READ_BACK.mid(0, 5);
    QTest::newRow("none fails") << QString() << READ_BACK;
}

void AdapterLinkTest::readBackStopsAtFirstFailedSend() {
    QFETCH(QString, failing);
    QFETCH(QStringList, sent);
    SimulatedHidAccess hid;
    std::unique_ptr<HidDevice> device =
        std::move(hid.listDevices(AdapterLink::ADAPTER_IDS).front());
    QVERIFY(device->open());
    hid.adapter().setSendFails([failing](const OutputReport& report) {
        return failing == MAINTENANCE || reportText(report) == failing;
    });
    ReportSender sender([&](const OutputReport& report, std::function<void(bool)> returned) {
        returned(sendAndWait(*device, report));
    });

    sendReadBackSequence(sender);
    // A sequence whose first send fails ends at once, without waiting.
    QCOMPARE(!sender.isBusy(), sent.isEmpty());
    QTRY_VERIFY(!sender.isBusy());
    QCOMPARE(reportTexts(hid.adapter().received()), sent);
}

void AdapterLinkTest::echoesEveryReportAndIgnoresShortOnes_data() {
    QTest::addColumn<Bytes>("report");
    QTest::addColumn<QString>("echo");
    QTest::addColumn<int>("stickY");
    QTest::newRow("position") << Bytes{0, 15, 1, 44, 2, 38, 4, 128, 0}
                              << QStringLiteral("0 15 1 44 2 38 4 128 0") << 300;
    QTest::newRow("longer: handled on its first 9 bytes")
        << Bytes{0, 15, 1, 44, 2, 38, 4, 128, 0, 7, 255}
        << QStringLiteral("0 15 1 44 2 38 4 128 0 7 255") << 300;
    QTest::newRow("short: echoed only")
        << Bytes{0, 15, 1, 44, 2, 38, 4, 128} << QStringLiteral("0 15 1 44 2 38 4 128") << 650;
    QTest::newRow("empty: echoed only") << Bytes{} << QString() << 650;
}

void AdapterLinkTest::echoesEveryReportAndIgnoresShortOnes() {
    QFETCH(Bytes, report);
    QFETCH(QString, echo);
    QFETCH(int, stickY);
    Link link;
    link.api.commonSampleHandler(report);
    QCOMPARE(diagnostics_->lines, QStringList{echo});
    QCOMPARE(link.api.state().AXISY, stickY);
}

void AdapterLinkTest::closingTheDeviceStopsItsReader() {
    Link link;
    link.tick();
    link.api.close();
    QCOMPARE(link.hid.openHandleCount(), 0);
    QVERIFY(!link.adapter().deliver(IDENTITY_REPLY));
    bool sent = true;
    link.api.sender().sendOne(maintenanceModeReport(), [&sent](bool outcome) { sent = outcome; });
    QTRY_VERIFY(!link.api.isBusy());  // behind what is left of the connection's read-back
    QVERIFY(!sent);
}

// One foreign thread delivers numbered reports as fast as it can and the adapter streams
// positions from another, while the GUI thread keeps sending. Every report is handled on the GUI
// thread (the diagnostic sink checks that), and the numbered ones in the order they were sent.
void AdapterLinkTest::reportsFromOtherThreadsAreHandledOnGuiThreadInOrder() {
    constexpr std::uint32_t count = 20'000;
    Link link;
    link.tick();
    QVERIFY(link.api.isConnected());

    QTimer sending;
    sending.callOnTimeout([&] { link.api.sender().sendOne(maintenanceModeReport()); });
    sending.start(1);
    link.adapter().startPositionStream(200us);
    std::atomic<bool> allQueued = false;
    std::thread producer([&] {
        for (std::uint32_t n = 0; n < count; ++n) link.adapter().deliver(numberedReport(n));
        allQueued = true;
    });
    // The log grows by tens of thousands of lines; each poll looks only at the lines added since
    // the last one.
    QStringList handled;
    qsizetype scanned = 0;
    const QString numberedPrefix = QStringLiteral("0 %1 ").arg(NUMBERED_TYPE);
    const auto numberedHandled = [&] {
        const QStringList& lines = diagnostics_->lines;
        for (; scanned < lines.size(); ++scanned)
            if (lines[scanned].startsWith(numberedPrefix)) handled << lines[scanned];
        return static_cast<std::uint32_t>(handled.size());
    };
    QTRY_VERIFY_WITH_TIMEOUT(allQueued && numberedHandled() == count, 30'000);
    producer.join();
    link.adapter().stopPositionStream();
    sending.stop();

    QCOMPARE(numberedHandled(), count);  // none more came meanwhile
    for (std::uint32_t n = 0; n < count; ++n) QCOMPARE(numberIn(handled.at(n)), n);
    QVERIFY(diagnostics_->lines.size() > handled.size());  // the positions came through as well
    QVERIFY(!link.adapter().received().empty());
}

// The reader floods the link while the GUI thread takes nothing: the queue keeps the first
// QUEUE_LIMIT reports and drops the newer ones. It floods again before the GUI thread comes back
// for more: one overload over two batches. The GUI thread handles the kept reports in order and
// says once how many were dropped in all; after that, reports are taken again and nothing more
// is said.
void AdapterLinkTest::aFullQueueDropsTheNewestAndSaysSoOnce() {
    constexpr auto kept = static_cast<std::uint32_t>(ReplyIntake::QUEUE_LIMIT);
    constexpr std::uint32_t dropped = 1000;
    constexpr std::uint32_t later = 10;
    Link link;
    const InputReportCallback reader = link.api.replyCallback();
    const auto deliverFromReader = [&reader](std::uint32_t first, std::uint32_t count) {
        std::thread([&reader, first, count] {
            for (std::uint32_t n = first; n < first + count; ++n) reader(numberedReport(n));
        }).join();
    };
    deliverFromReader(0, kept + dropped);
    QCoreApplication::sendPostedEvents();  // the first batch, and no timer yet
    QCOMPARE(diagnostics_->lines.size(), qsizetype(kept));
    deliverFromReader(kept + dropped, kept + dropped);
    QTRY_COMPARE(diagnostics_->lines.size(), qsizetype(2 * kept + 1));
    for (std::uint32_t n = 0; n < kept; ++n) {
        QCOMPARE(numberIn(diagnostics_->lines.at(n)), n);
        QCOMPARE(numberIn(diagnostics_->lines.at(kept + n)), kept + dropped + n);
    }
    QCOMPARE(diagnostics_->lines.last(),
             QStringLiteral("2000 input reports dropped: the program could not keep up"));

    const std::uint32_t first = 2 * (kept + dropped);
    deliverFromReader(first, later);
    QTRY_COMPARE(diagnostics_->lines.size(), qsizetype(2 * kept + 1 + later));
    for (std::uint32_t n = 0; n < later; ++n)
        QCOMPARE(numberIn(diagnostics_->lines.at(2 * kept + 1 + n)), first + n);
}

// Drives the watchdog directly instead of waiting for its timer. Each cycle opens a handle with
// a reader thread, delivers a report through it and unplugs the adapter again. An unplugged
// handle's reader ends by itself on the read error, so neither the process's threads nor its
// descriptors would show one that is never joined: the adapter counts what its handles did.
void AdapterLinkTest::plugUnplugSoakLeavesNothingBehind() {
    constexpr int cycles = 1000;
    Link link;
    for (int i = 0; i < cycles; ++i) {
        link.adapter().plugIn();
        link.tick();
        QVERIFY(link.api.isConnected());
        link.adapter().deliver({0, 15, 1, 44, 2, 38, 4, 128, 0});
        QCoreApplication::processEvents();
        link.adapter().unplug();
        link.tick();
        QCoreApplication::processEvents();
        QVERIFY(!link.api.isConnected());
    }
    QTRY_VERIFY(!link.api.isBusy());
    // On a loaded machine a close may leave a thread that has not ended within its wait to
    // release its handle by itself.
    QVERIFY(waitUntilEveryDeviceIsReleased(std::chrono::seconds(10)));

    const HandleCounts counts = link.adapter().handleCounts();
    QCOMPARE(counts.opened, cycles);
    QCOMPARE(counts.closed, cycles);
    QCOMPARE(counts.readersStarted, cycles);
    QCOMPARE(counts.readersJoined, cycles);
    QCOMPARE(link.hid.liveHandleCount(), 1);  // the unplugged adapter's closed handle
}

void AdapterLinkTest::aSlowAdapterNeverHoldsTheGuiThread_data() {
    QTest::addColumn<bool>("held");  // held until released, or slow and then failing
    QTest::newRow("a send held in the adapter") << true;
    QTest::newRow("every send slow, then failing") << false;
}

// While a send is out, the GUI thread runs its timers and hands on replies; closing the link does
// not wait for the send: the writer is left to end, and release the handles, once the send
// returns (here on the unplug).
void AdapterLinkTest::aSlowAdapterNeverHoldsTheGuiThread() {
    QFETCH(bool, held);
    Link link;
    if (held) {
        link.adapter().holdSends();
    } else {
        link.adapter().setSendDelay(5s);
        link.adapter().setSendFails([](const OutputReport&) { return true; });
    }
    link.tick();
    QVERIFY(link.api.isConnected());
    QTRY_COMPARE(link.adapter().sendsWaiting(), 1);

    int ticks = 0;
    QTimer ticking;
    ticking.callOnTimeout([&ticks] { ++ticks; });
    ticking.start(5);
    link.api.commonSampleHandler(Bytes{0, 15, 1, 44, 2, 38, 4, 128, 0});
    QTRY_VERIFY(ticks >= 10);
    QCOMPARE(link.api.state().AXISY, 300);
    QVERIFY(link.api.isBusy());
    link.api.close();
    QCOMPARE(link.adapter().sendsWaiting(), 1);  // the close did not wait for it
    link.adapter().unplug();
    QTRY_COMPARE(link.adapter().handleCounts().closed, 1);
    QTRY_VERIFY(!link.api.isBusy());
}

// An adapter that opens but whose reads fail looks unplugged at every tick and is opened anew.
// Each connection asks for the identity and a read-back; none of that piles up behind the next
// connection, and once the reads work again the link settles as usual.
void AdapterLinkTest::readsThatFailAfterOpeningPileUpNothing() {
    constexpr int connections = 6;
    Link link;
    link.adapter().setReadsFail(true);
    for (int n = 0; n < connections; ++n) {
        link.tick();
        QVERIFY(link.api.isConnected());
        QTRY_VERIFY(!link.api.device()->isPluggedIn());
    }
    QTRY_VERIFY(!link.api.isBusy());
    // At most the identity request and the read-back's first report per connection.
    QVERIFY(link.adapter().received().size() <= 2 * connections);

    link.adapter().setReadsFail(false);
    link.adapter().clearReceived();
    link.adapter().holdAnswers();
    link.tick();
    QVERIFY(link.answerOnceTheReadBackHasBegun());
    QTRY_VERIFY_WITH_TIMEOUT(link.settled(), SETTLE_TIMEOUT_MS);
    QCOMPARE(reportTexts(link.adapter().received()), QStringList{IDENTITY} + READ_BACK + READ_BACK);
}

// The connection's read-back waits behind the identity request, held in the adapter, when a
// caller asks for a read-back of its own, which takes its place. The replaced read is never
// answered, and must not keep the caller's from counting as answered.
void AdapterLinkTest::aReadReplacedBeforeItBeganIsNotWaitedFor() {
    Link link;
    link.adapter().holdSends();
    link.adapter().holdAnswers();
    link.tick();
    QTRY_COMPARE(link.adapter().sendsWaiting(), 1);
    link.api.sender().run(link.api.watchedReadBack());
    QVERIFY(!link.api.readsAnswered());
    link.adapter().releaseSends();
    QVERIFY(link.answerOnceTheReadBackHasBegun());
    QTRY_VERIFY_WITH_TIMEOUT(link.api.readsAnswered() && link.settled(), SETTLE_TIMEOUT_MS);
    QCOMPARE(reportTexts(link.adapter().received()), QStringList{IDENTITY} + READ_BACK + READ_BACK);
}

// The adapter may answer a read before the news that its send returned reaches the GUI thread:
// here the send is held and the model reply comes meanwhile. The read counts as answered.
void AdapterLinkTest::aReplyBeforeItsSendHasReturnedAnswersTheRead() {
    Link link;
    link.tick();
    QTRY_VERIFY_WITH_TIMEOUT(link.settled() && link.api.readsAnswered(), SETTLE_TIMEOUT_MS);
    link.adapter().holdSends();
    link.api.sender().run(link.api.watchedModelRead());
    QTRY_COMPARE(link.adapter().sendsWaiting(), 1);
    QSignalSpy answered(&link.api, &AdapterLink::readBackAnswered);
    link.api.commonSampleHandler(Bytes{0, REPLY_MODEL, MODEL_G29, 0, 0, 0, 0, 0, 0});
    QCOMPARE(answered.count(), 1);
    QVERIFY(link.api.readsAnswered());
    link.adapter().releaseSends();
    QTRY_VERIFY(!link.api.isBusy());
}

QTEST_GUILESS_MAIN(AdapterLinkTest)
#include "adapter_link_test.moc"
