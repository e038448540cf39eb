#include "reply_intake.h"

#include <string>
#include <vector>

#include "connection.h"
#include "diagnostics.h"

namespace {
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
        std::vector<std::uint8_t> bytes(report.begin(), report.end());
        QMetaObject::invokeMethod(
            this, [this, bytes = std::move(bytes)] { commonSampleHandler(bytes); },
            Qt::QueuedConnection);
    };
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
