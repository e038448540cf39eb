// shifterctl monitor: the live stick position, gear, buttons and hat, one line (or one JSON
// object) per position report, as evtest prints events: with a time stamp if asked, and only
// what changed if asked.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdlib>

#include "adapter/adapter_link.h"
#include "adapter/protocol.h"
#include "cli/json_output.h"
#include "command_output.h"
#include "commands.h"
#include "session/adapter_session.h"
#include "shifter/shifter_inputs.h"

namespace {

// What one position report shows.
struct MonitorSample {
    int x = 0;
    int y = 0;
    std::optional<int> gear;
    std::vector<int> buttons;
    const char* hat = nullptr;  // none while the hat rests
};

MonitorSample sampleOf(const AdapterState& state) {
    const shifter_inputs::HatDirection* direction =
        shifter_inputs::hatDirection(state.reportBuffer7);
    return {state.AXISX, state.AXISY, shifter_inputs::gear(state.currentGear),
            shifter_inputs::pressedButtons(state.reportBuffer6, state.reportBuffer7),
            direction ? direction->name : nullptr};
}

// Whether `now` differs from the sample printed last: another gear, button or hat, or the stick
// moved by more than `moved` on an axis.
bool changedFrom(const MonitorSample& now, const MonitorSample& last, int moved) {
    return now.gear != last.gear || now.buttons != last.buttons || now.hat != last.hat ||
           std::abs(now.x - last.x) > moved || std::abs(now.y - last.y) > moved;
}

// Seconds since the monitor began, to the millisecond.
QString secondsText(qint64 ms) {
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 3);
}

QString monitorLine(const MonitorSample& sample, std::optional<qint64> ms, bool json) {
    if (json) {
        QJsonArray pressed;
        for (const int button : sample.buttons) pressed.append(button);
        QJsonObject line = outputDocument(
            "monitor",
            {
                {QStringLiteral("x"), sample.x},
                {QStringLiteral("y"), sample.y},
                {QStringLiteral("gear"), sample.gear ? QJsonValue(*sample.gear) : QJsonValue()},
                {QStringLiteral("buttons"), pressed},
                {QStringLiteral("hat"),
                 sample.hat ? QJsonValue(QLatin1String(sample.hat)) : QJsonValue()},
            });
        if (ms) line.insert(QStringLiteral("time"), static_cast<double>(*ms) / 1000.0);
        return QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
    }
    QStringList pressed;
    for (const int button : sample.buttons) pressed << QString::number(button);
    return (ms ? secondsText(*ms) + u' ' : QString()) +
           QStringLiteral("x=%1 y=%2 gear=%3 buttons=%4 hat=%5")
               .arg(sample.x)
               .arg(sample.y)
               .arg(sample.gear ? QString::number(*sample.gear) : QStringLiteral("-"),
                    pressed.isEmpty() ? QStringLiteral("-") : pressed.join(u','),
                    sample.hat ? QLatin1String(sample.hat) : QLatin1String("-"));
}

}  // namespace

ExitCode runMonitor(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    AdapterLink& link = session.link();
    // The stick's place is known from the first position report on; until then the state holds
    // the values it starts with, which the adapter never sent.
    bool positionKnown = false;
    QEventLoop loop;
    std::optional<MonitorSample> printed;
    QElapsedTimer clock;
    clock.start();
    const QMetaObject::Connection printing =
        QObject::connect(&link, &AdapterLink::reportHandled, &link, [&](int replyType) {
            positionKnown = positionKnown || replyType == protocol::REPLY_POSITION;
            if (!positionKnown) return;
            MonitorSample sample = sampleOf(link.state());
            if (invocation.changes && printed &&
                !changedFrom(sample, *printed, *invocation.changes))
                return;
            environment.out << monitorLine(sample,
                                           invocation.timestamps ? std::optional(clock.elapsed())
                                                                 : std::nullopt,
                                           invocation.json)
                            << Qt::endl;
            printed = std::move(sample);
            // Nobody reads any more (monitor | head -1): the monitor has done its work.
            if (environment.out.status() != QTextStream::Ok) loop.quit();
        });
    // Listening from the start: Ctrl-C ends the monitor even while the connection's first
    // reports go out.
    bool stopped = false;
    if (environment.stop) {
        QObject::connect(environment.stop, &StopRequest::requested, &loop, [&] {
            stopped = true;
            loop.quit();
        });
        environment.stop->setHeard(true);
    }
    const ExitCode opened = printedOutcome(session.open(invocation.adapter()), environment.err);
    if (opened != EXIT_OK || stopped) {
        if (environment.stop) environment.stop->setHeard(false);
        return opened;
    }

    ExitCode code = EXIT_OK;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (invocation.seconds) end.start(*invocation.seconds * 1000);
    // A silence as long as the reply time-out is said once; the monitor goes on waiting.
    QTimer silence;
    silence.setSingleShot(true);
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] {
        environment.err << "the adapter sent no position reports for "
                        << durationText(std::chrono::milliseconds(environment.replyTimeoutMs))
                        << " s; still waiting\n"
                        << Qt::flush;
    });
    QObject::connect(&link, &AdapterLink::reportHandled, &silence, [&](int replyType) {
        if (replyType == protocol::REPLY_POSITION) silence.start(environment.replyTimeoutMs);
    });
    silence.start(environment.replyTimeoutMs);
    QTimer pluggedIn;
    QObject::connect(&pluggedIn, &QTimer::timeout, &loop, [&] {
        if (link.device() != nullptr && link.device()->isPluggedIn()) return;
        environment.err << lostAdapterText(link.device(), QStringLiteral("the adapter")) << '\n';
        code = EXIT_NO_ADAPTER;
        loop.quit();
    });
    pluggedIn.start(AdapterLink::WATCHDOG_MS);
    loop.exec();
    if (environment.stop) environment.stop->setHeard(false);
    QObject::disconnect(printing);
    session.close();
    return code;
}
