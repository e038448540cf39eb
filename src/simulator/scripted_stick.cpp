#include "scripted_stick.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The H pattern in plot units, as on a real shifter: three columns about 220 units apart, the
// rows near the ends of the travel and neutral near the middle.
constexpr std::array<double, 3> COLUMN_X{290, 510, 730};  // gears 1-2, 3-4, 5-6
constexpr double UPPER_Y = 890;                           // gears 1, 3, 5
constexpr double LOWER_Y = 170;                           // gears 2, 4, 6
constexpr double NEUTRAL_Y = 530;
constexpr double NEUTRAL_X = COLUMN_X[1];

// One shift: the stick rests in neutral, runs along the neutral band to the gear's column,
// into the gear, rests there, and comes back the same way.
enum class Waypoint { Neutral, Column, Gear };
struct Leg {
    std::chrono::milliseconds duration;
    Waypoint from;
    Waypoint to;
};
constexpr std::array<Leg, 6> SHIFT{{
    {300ms, Waypoint::Neutral, Waypoint::Neutral},
    {150ms, Waypoint::Neutral, Waypoint::Column},
    {150ms, Waypoint::Column, Waypoint::Gear},
    {600ms, Waypoint::Gear, Waypoint::Gear},
    {150ms, Waypoint::Gear, Waypoint::Column},
    {150ms, Waypoint::Column, Waypoint::Neutral},
}};

constexpr std::chrono::milliseconds shiftDuration() {
    std::chrono::milliseconds total{0};
    for (const Leg& leg : SHIFT) total += leg.duration;
    return total;
}
static_assert(shiftDuration() == ScriptedStick::SHIFT_TIME);

// Something held down for a while, once per loop.
struct Press {
    std::chrono::milliseconds from;
    std::chrono::milliseconds until;
    std::uint8_t value;
};
// Button byte A: button 1 (bit 128) alone, later buttons 2 and 3 (bits 32 and 16) together.
constexpr std::array<Press, 2> BUTTON_PRESSES{{
    {2000ms, 2500ms, 128},
    {6500ms, 7000ms, 32 | 16},
}};
// Button byte B: the hat pushed up (0), right (16), down (32) and left (48).
constexpr std::array<Press, 4> HAT_PUSHES{{
    {1000ms, 1400ms, 0},
    {3700ms, 4100ms, 16},
    {5200ms, 5600ms, 32},
    {8200ms, 8600ms, 48},
}};

// The value held at `time` into the loop, or `idle` when nothing is.
template <std::size_t N>
std::uint8_t pressedAt(const std::array<Press, N>& presses, std::chrono::milliseconds time,
                       std::uint8_t idle) {
    for (const Press& press : presses)
        if (time >= press.from && time < press.until) return press.value;
    return idle;
}

ScriptedStick::Point waypoint(Waypoint which, int gear) {
    const ScriptedStick::Point inGear = ScriptedStick::restingPoint(gear);
    switch (which) {
        case Waypoint::Neutral:
            return ScriptedStick::restingPoint(0);
        case Waypoint::Column:
            return {inGear.x, NEUTRAL_Y};
        case Waypoint::Gear:
            return inGear;
    }
    return inGear;
}

// Eases in and out, as a hand moves a stick.
double smoothStep(double fraction) {
    return fraction * fraction * (3 - 2 * fraction);
}

ScriptedStick::Point pathPoint(std::chrono::milliseconds sinceStart) {
    const std::chrono::milliseconds inLoop = sinceStart % ScriptedStick::LOOP_TIME;
    const int gear = static_cast<int>(inLoop / ScriptedStick::SHIFT_TIME) + 1;
    std::chrono::milliseconds inLeg = inLoop % ScriptedStick::SHIFT_TIME;
    for (const Leg& leg : SHIFT) {
        if (inLeg >= leg.duration) {
            inLeg -= leg.duration;
            continue;
        }
        const ScriptedStick::Point from = waypoint(leg.from, gear);
        const ScriptedStick::Point to = waypoint(leg.to, gear);
        const double along = smoothStep(static_cast<double>(inLeg.count()) /
                                        static_cast<double>(leg.duration.count()));
        return {from.x + (to.x - from.x) * along, from.y + (to.y - from.y) * along};
    }
    return ScriptedStick::restingPoint(0);
}

std::uint16_t onPlot(double value) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(value), 1L, 1023L));
}

// SplitMix64's finaliser: well-spread bits from any input.
std::uint64_t mix(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

// The noise changes once per NOISE_STEP, the interval at which the demo's adapter reports.
constexpr std::chrono::milliseconds NOISE_STEP{10};

}  // namespace

ScriptedStick::Point ScriptedStick::restingPoint(int gear) {
    if (gear < 1 || gear > GEAR_COUNT) return {NEUTRAL_X, NEUTRAL_Y};
    const std::size_t column = static_cast<std::size_t>(gear - 1) / 2;
    return {COLUMN_X[column], gear % 2 == 1 ? UPPER_Y : LOWER_Y};
}

StickSample ScriptedStick::at(std::chrono::milliseconds sinceStart) const {
    const std::int64_t step = sinceStart / NOISE_STEP;
    const auto withNoise = [&](Point point, std::uint8_t buttonsA, std::uint8_t buttonsB) {
        return StickSample{onPlot(point.x + noise(step, 0)), onPlot(point.y + noise(step, 1)),
                           buttonsA, buttonsB};
    };
    if (sinceStart < LEAD_IN) return restingAt(restingPoint(0), sinceStart);
    const std::chrono::milliseconds inScript = sinceStart - LEAD_IN;
    const std::chrono::milliseconds inLoop = inScript % LOOP_TIME;
    return withNoise(pathPoint(inScript), pressedAt(BUTTON_PRESSES, inLoop, 0),
                     pressedAt(HAT_PUSHES, inLoop, HAT_AT_REST));
}

StickSample ScriptedStick::restingAt(Point point, std::chrono::milliseconds sinceStart) const {
    const std::int64_t step = sinceStart / NOISE_STEP;
    return {onPlot(point.x + noise(step, 0)), onPlot(point.y + noise(step, 1)), 0, HAT_AT_REST};
}

int ScriptedStick::noise(std::int64_t step, int axis) const {
    const std::uint64_t bits =
        mix(seed_ ^ mix(static_cast<std::uint64_t>(step) * 2 + static_cast<std::uint64_t>(axis)));
    return static_cast<int>(bits % (2 * NOISE + 1)) - NOISE;
}
