#pragma once
// What the adapter last reported, decoded from its input reports. Written by the reply intake,
// read by the live view; both on the GUI thread.

#include <array>
#include <cstdint>
#include <span>

#include "line_positions.h"
#include "protocol.h"

struct AdapterState {
    std::uint16_t AXISX = 550;
    std::uint16_t AXISY = 650;
    std::uint8_t currentGear = 0;
    std::uint8_t reportBuffer6 = 0;
    std::uint8_t reportBuffer7 = 0;
    // Slots: gear-up, gear-down, left vertical, right vertical, first and second sequential.
    std::array<std::uint16_t, 6> plotValues{700, 300, 300, 370, 600, 400};
    std::uint8_t plotChanged = 0;
    // The byte of the last model reply, whether it names a model or not: a fresh adapter may
    // hold 0. Only a known model becomes a ReplyEvent.
    std::uint8_t modelCode = 0;

    friend bool operator==(const AdapterState&, const AdapterState&) = default;
};

// Bits of AdapterState::plotChanged: which slots of plotValues arrived and are not yet applied.
enum PlotChangedFlag : std::uint8_t {
    PLOT_GEAR_LINES = 1,  // slots 0 and 1
    PLOT_X_LINE_1 = 2,    // slot 2
    PLOT_X_LINE_2 = 4,    // slot 3
    PLOT_SEQ_LINES = 8,   // slots 4 and 5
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
