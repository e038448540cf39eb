// Hands any bytes to the reply intake as one input report, the way the HID layer's reader hands
// them over, and checks what the intake promises for every report, whatever its bytes:
//   - a report shorter than 9 bytes changes nothing and raises nothing;
//   - a longer one is handled on its first 9 bytes alone, its gear and button bytes land in the
//     state, only the four known flags get set, and a model notification carries 25, 27 or 29;
//   - commonSampleHandler echoes exactly one line with every byte, leaves the same state as the
//     decoder, and raises the model notification exactly when the decoder reports a model.
// Any broken promise aborts, so libFuzzer keeps the input as a crash.

#include <QObject>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "adapter/adapter_link.h"
#include "adapter/adapter_state.h"
#include "adapter/connection.h"
#include "adapter/diagnostics.h"
#include "adapter/protocol.h"
#include "adapter/status_display.h"
#include "shifter/shifter_models.h"

namespace {

// No adapter is ever listed, so every send fails and the read-back that an identity reply
// starts ends at its first report, without leaving a timer behind.
class NoAdapters : public HidAccess {
public:
    std::vector<std::unique_ptr<HidDevice>> listDevices(DeviceIds) override { return {}; }
};

std::vector<std::string> echoedLines;

void require(bool promiseKept) {
    if (!promiseKept) std::abort();
}

bool sameEvent(const ReplyEvent& a, const ReplyEvent& b) {
    return a.kind == b.kind && a.model == b.model;
}

// The decoder on a fresh state.
void checkDecoder(std::span<const std::uint8_t> report, AdapterState& decoded, ReplyEvent& event) {
    event = applyInputReport(report, decoded);
    if (report.size() < protocol::INPUT_REPORT_SIZE) {
        require(decoded == AdapterState{});
        require(event.kind == ReplyEvent::Kind::None);
        return;
    }
    require(decoded.currentGear == report[6]);
    require(decoded.reportBuffer6 == report[7]);
    require(decoded.reportBuffer7 == report[8]);
    require((decoded.plotChanged & ~ALL_LINE_REPLIES) == 0);
    if (event.kind == ReplyEvent::Kind::Model) require(findShifterModel(event.model) != nullptr);

    AdapterState fromFirstNine;
    const ReplyEvent firstNineEvent =
        applyInputReport(report.first(protocol::INPUT_REPORT_SIZE), fromFirstNine);
    require(fromFirstNine == decoded);
    require(sameEvent(firstNineEvent, event));
}

// The intake as the window wires it, without an adapter.
void checkIntake(std::span<const std::uint8_t> report, const AdapterState& decoded,
                 const ReplyEvent& event) {
    NoAdapters hid;
    SilentStatusDisplay status;
    AdapterLink link(hid, status);
    std::vector<int> models;
    QObject::connect(&link, &AdapterLink::modelReported,
                     [&models](int model) { models.push_back(model); });

    echoedLines.clear();
    link.commonSampleHandler(report);

    require(echoedLines.size() == 1);
    const std::string& echo = echoedLines.front();
    const auto separators = static_cast<std::size_t>(std::count(echo.begin(), echo.end(), ' '));
    require(report.empty() ? echo.empty() : separators + 1 == report.size());
    require(link.state() == decoded);
    if (event.kind == ReplyEvent::Kind::Model)
        require(models == std::vector<int>{event.model});
    else
        require(models.empty());
    require(!link.isBusy());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setDiagnosticSink([](std::string_view line) { echoedLines.emplace_back(line); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> report(data, size);
    AdapterState decoded;
    ReplyEvent event;
    checkDecoder(report, decoded, event);
    checkIntake(report, decoded, event);
    return 0;
}
