#include "reply_intake.h"

#include <QCoreApplication>
#include <QEvent>
#include <charconv>
#include <utility>

#include "diagnostics.h"
#include "handover_event.h"

namespace {

// The event that asks the GUI thread to take what is queued.
QEvent::Type drainEvent() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
}

// The echo of one report: its byte values in decimal, separated by single spaces.
void formatEcho(std::string& line, std::span<const std::uint8_t> report) {
    line.clear();
    char digits[3];
    for (const std::uint8_t byte : report) {
        if (!line.empty()) line += ' ';
        line.append(digits, std::to_chars(std::begin(digits), std::end(digits), byte).ptr);
    }
}
}  // namespace

ReplyIntake::ReplyIntake(AdapterState& state, QObject* parent) : QObject(parent), state_(state) {
    drainTimer_.setSingleShot(true);
    drainTimer_.setInterval(DRAIN_INTERVAL_MS);
    connect(&drainTimer_, &QTimer::timeout, this, &ReplyIntake::handleQueued);
}

ReplyIntake::~ReplyIntake() {
    reportDrops();
}

InputReportCallback ReplyIntake::callback() {
    return [this](std::span<const std::uint8_t> report) { enqueue(report); };
}

// Runs on the device's reader thread. The HID layer's buffer is only valid during the callback, and
// nothing here may touch state of the GUI thread: the bytes are copied, and only the posted
// event reaches into Qt.
void ReplyIntake::enqueue(std::span<const std::uint8_t> report) {
    {
        const std::lock_guard lock(queueMutex_);
        if (queued_.ends.size() >= QUEUE_LIMIT) {
            ++queued_.dropped;
            return;
        }
        queued_.bytes.insert(queued_.bytes.end(), report.begin(), report.end());
        queued_.ends.push_back(queued_.bytes.size());
        if (std::exchange(drainComing_, true)) return;
    }
    QCoreApplication::postEvent(this, new HandedOverEvent(drainEvent()));
}

bool ReplyIntake::event(QEvent* event) {
    HandedOverEvent::takeOver(event);
    if (event->type() != drainEvent()) return QObject::event(event);
    handleQueued();
    return true;
}

// Takes everything queued at once, and comes back after the drain interval while reports keep
// coming; finding nothing, it leaves the next report to post. The batch is a local, so a handler
// that ran the event loop and came back here would take a batch of its own.
void ReplyIntake::handleQueued() {
    Batch batch = std::exchange(spare_, {});
    bool comeBack = false;
    {
        const std::lock_guard lock(queueMutex_);
        std::swap(batch, queued_);
        comeBack = !batch.ends.empty() || batch.dropped > 0;
        drainComing_ = comeBack;
    }
    if (comeBack) drainTimer_.start();
    {
        const DiagnosticBatch echoes;
        if (batch.dropped == 0) reportDrops();
        std::size_t begin = 0;
        for (const std::size_t end : batch.ends) {
            commonSampleHandler(std::span(batch.bytes).subspan(begin, end - begin));
            begin = end;
        }
        droppedUnreported_ += batch.dropped;
    }
    batch.bytes.clear();
    batch.ends.clear();
    batch.dropped = 0;
    spare_ = std::move(batch);
}

void ReplyIntake::reportDrops() {
    if (droppedUnreported_ == 0) return;
    writeDiagnosticLine(std::to_string(std::exchange(droppedUnreported_, 0)) +
                        " input reports dropped: the program could not keep up");
}

void ReplyIntake::commonSampleHandler(std::span<const std::uint8_t> report) {
    formatEcho(echo_, report);
    writeDiagnosticLine(echo_);
    const ReplyEvent event = applyInputReport(report, state_);
    switch (event.kind) {
        case ReplyEvent::Kind::Identity:
            emit identityReported(event.identity);
            break;
        case ReplyEvent::Kind::Model:
            emit modelReported(event.model);
            break;
        case ReplyEvent::Kind::None:
            break;
    }
    if (report.size() >= protocol::INPUT_REPORT_SIZE) emit reportHandled(report[1]);
}
