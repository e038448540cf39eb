#include "reply_intake.h"

#include <QCoreApplication>
#include <QEvent>
#include <string>
#include <vector>

#include "connection.h"
#include "diagnostics.h"

// Qt's event queue orders everything the reader thread did before posting a report before the
// GUI thread's handling of it. A Qt that is not built with ThreadSanitizer (a distribution's)
// keeps that ordering out of its sight, so the hand-over is announced to it here: otherwise every
// report would look like a race, and only a suppression broad enough to hide real races in the
// handlers would quiet it.
#if defined(__SANITIZE_THREAD__)
#define SHIFTER_ANNOUNCE_HANDOVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SHIFTER_ANNOUNCE_HANDOVER 1
#endif
#endif

#ifdef SHIFTER_ANNOUNCE_HANDOVER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace {

// The reader thread hands `object` over once it is built; the GUI thread takes it over before
// it reads any of it.
void handOver([[maybe_unused]] QEvent* object) {
#ifdef SHIFTER_ANNOUNCE_HANDOVER
    __tsan_release(object);
#endif
}

void takeOver([[maybe_unused]] QEvent* object) {
#ifdef SHIFTER_ANNOUNCE_HANDOVER
    __tsan_acquire(object);
#endif
}

// One input report on its way from the reader thread to the intake on the GUI thread. The reader
// builds it whole and posts it; from then on only the GUI thread touches it, and Qt deletes it
// there, once handled or when the intake goes first.
class ReportEvent : public QEvent {
public:
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }

    explicit ReportEvent(std::span<const std::uint8_t> report)
        : QEvent(type()), bytes_(report.begin(), report.end()) {
        handOver(this);
    }
    ~ReportEvent() override { takeOver(this); }
    ReportEvent(const ReportEvent&) = delete;
    ReportEvent& operator=(const ReportEvent&) = delete;

    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The echo of one report: its byte values in decimal, separated by single spaces.
std::string echoLine(std::span<const std::uint8_t> report) {
    std::string line;
    for (const std::uint8_t byte : report) {
        if (!line.empty()) line += ' ';
        line += std::to_string(byte);
    }
    return line;
}
}  // namespace

ReplyIntake::ReplyIntake(AdapterState& state, Connection& connection, QObject* parent)
    : QObject(parent), state_(state), connection_(connection) {}

InputReportCallback ReplyIntake::callback() {
    return [this](std::span<const std::uint8_t> report) {
        // The HID layer's buffer is only valid during this call, and nothing here may touch
        // state on the layer's thread: copy the bytes and let the GUI thread do the rest.
        QCoreApplication::postEvent(this, new ReportEvent(report));
    };
}

bool ReplyIntake::event(QEvent* event) {
    takeOver(event);
    if (event->type() != ReportEvent::type()) return QObject::event(event);
    commonSampleHandler(static_cast<const ReportEvent*>(event)->bytes());
    return true;
}

void ReplyIntake::commonSampleHandler(std::span<const std::uint8_t> report) {
    writeDiagnosticLine(echoLine(report));
    const ReplyEvent event = applyInputReport(report, state_);
    switch (event.kind) {
        case ReplyEvent::Kind::Identity:
            connection_.identityReceived();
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
