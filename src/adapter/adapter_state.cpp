/*
 * Decodes raw input reports into AdapterState and returns identity replies and known models as a
 * ReplyEvent. Line, model and position values change only with their own reply types, while the
 * gear and button bytes are taken from every report of sufficient length.
 */
#include "adapter_state.h"

#include <algorithm>

#include "protocol.h"
#include "shifter/shifter_models.h"

using namespace protocol;

ReplyEvent applyInputReport(std::span<const std::uint8_t> bytes, AdapterState& state) {
    const std::optional<InputReport> report = InputReport::fromBytes(bytes);
    if (!report) return {};

    ReplyEvent event;
    if (const LineReport* lines = reportReplying(report->replyType())) {
        takeLineValues(*lines, *report, state.plotValues);
        // Bits add up until takeArrived clears them, so a later line report does not hide an
        // earlier one.
        state.plotChanged |= lines->arrived;
    }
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
    LinePositions positions = state.plotValues;
    // A reply that left seqUp at 400 and seqDown at 600 gives 600 and 400 here. Both lines read
    // state, not positions, so the first assignment cannot spoil the second.
    positions.seqUp = std::max(state.plotValues.seqUp, state.plotValues.seqDown);
    positions.seqDown = std::min(state.plotValues.seqUp, state.plotValues.seqDown);
    return positions;
}
