#include "adapter_state.h"

#include <algorithm>

#include "protocol.h"
#include "shifter_models.h"

using namespace protocol;

ReplyEvent applyInputReport(std::span<const std::uint8_t> bytes, AdapterState& state) {
    const std::optional<InputReport> report = InputReport::fromBytes(bytes);
    if (!report) return {};

    ReplyEvent event;
    switch (report->replyType()) {
        case REPLY_IDENTITY:
            event.kind = ReplyEvent::Kind::Identity;
            event.identity = {report->byteAt(3), report->byteAt(5)};
            break;
        case REPLY_MODEL: {
            const std::uint8_t model = report->byteAt(2);
            state.modelCode = model;
            if (findShifterModel(model) != nullptr) event = {ReplyEvent::Kind::Model, model};
            break;
        }
        case REPLY_GEAR_LINES:
            state.plotValues[0] = report->valueAt(2);
            state.plotValues[1] = report->valueAt(4);
            state.plotChanged |= PLOT_GEAR_LINES;
            break;
        case REPLY_SEQ_LINES:
            state.plotChanged |= PLOT_SEQ_LINES;
            state.plotValues[4] = report->valueAt(2);
            state.plotValues[5] = report->valueAt(4);
            break;
        case REPLY_X_LINE_1:
            state.plotChanged |= PLOT_X_LINE_1;
            state.plotValues[2] = report->valueAt(4);
            break;
        case REPLY_X_LINE_2:
            state.plotChanged |= PLOT_X_LINE_2;
            state.plotValues[3] = report->valueAt(4);
            break;
        case REPLY_POSITION:
            state.AXISX = report->valueAt(4);
            state.AXISY = report->valueAt(2);
            break;
        default:
            break;
    }
    state.currentGear = report->gearByte();
    state.reportBuffer6 = report->buttonByteA();
    state.reportBuffer7 = report->buttonByteB();
    return event;
}

LinePositions readBackPositions(const AdapterState& state) {
    const auto& values = state.plotValues;
    return {values[0],
            values[1],
            values[2],
            values[3],
            std::max(values[4], values[5]),
            std::min(values[4], values[5])};
}
