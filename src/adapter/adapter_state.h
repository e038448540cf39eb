#pragma once
// What the adapter last reported, decoded from its input reports. Written by the reply intake,
// read by the live view; both on the GUI thread.

#include <cstdint>
#include <span>

#include "line_reports.h"
#include "protocol.h"
#include "shifter/line_positions.h"

struct AdapterState {
    std::uint16_t AXISX = 550;
    std::uint16_t AXISY = 650;
    std::uint8_t currentGear = 0;
    std::uint8_t reportBuffer6 = 0;
    std::uint8_t reportBuffer7 = 0;
    // The line values as the adapter last reported them. The sequential pair is kept in the
    // reply's order, seqDown from its first value and seqUp from its second, which an adapter may
    // hold the other way round: readBackPositions puts them in order.
    LinePositions plotValues{
        .gearUp = 700, .gearDown = 300, .left = 300, .right = 370, .seqUp = 600, .seqDown = 400};
    // Which line reports arrived and are not yet taken (LineReport::arrived bits).
    std::uint8_t plotChanged = 0;
    // The byte of the last model reply, whether it names a model or not: a fresh adapter may
    // hold 0. Only a known model becomes a ReplyEvent.
    std::uint8_t modelCode = 0;

    // Whether any of these line reports arrived since they were last taken; from now they count
    // as taken.
    bool takeArrived(std::uint8_t flags) {
        const bool arrived = (plotChanged & flags) != 0;
        plotChanged = static_cast<std::uint8_t>(plotChanged & ~flags);
        return arrived;
    }

    friend bool operator==(const AdapterState&, const AdapterState&) = default;
};

// What a report asks of the rest of the program beyond the state it fills.
struct ReplyEvent {
    enum class Kind { None, Identity, Model };
    Kind kind = Kind::None;
    std::uint8_t model = 0;                // 25, 27 or 29 when kind is Model
    protocol::AdapterIdentity identity{};  // when kind is Identity
};

// The line values of the last read-back, by line. The reply does not say which sequential value
// belongs to which line; the upper line takes the larger.
LinePositions readBackPositions(const AdapterState& state);

// Decodes one raw input report (report-id byte first) into `state`. A report shorter than the
// protocol's 9 bytes changes nothing; bytes past byte 8 are ignored.
ReplyEvent applyInputReport(std::span<const std::uint8_t> bytes, AdapterState& state);
