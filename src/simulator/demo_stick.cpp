#include "demo_stick.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

constexpr std::array<double, 3> HELD_COLUMN_X{250, 525, 760};  // gears 1-2, 3-4, 5-6
constexpr double HELD_UPPER_Y = 905;                           // gears 1, 3, 5
constexpr double HELD_LOWER_Y = 155;                           // gears 2, 4, 6
constexpr ScriptedStick::Point HELD_NEUTRAL{525, 565};
// Reverse beside 6th, a little lower; the sequential pushes up and down from neutral.
constexpr ScriptedStick::Point HELD_REVERSE{785, 140};
constexpr double HELD_PUSH_UP_Y = 700;
constexpr double HELD_PULL_DOWN_Y = 410;

// Eases in and out, as a hand moves a stick.
double eased(double fraction) {
    return fraction * fraction * (3 - 2 * fraction);
}

// Where a stick moving from `from` to `to` is, `fraction` of the way: as through an H pattern's
// gate, out of the gear to the neutral band, along it to the new column, and into the gear, each
// a third of the time.
ScriptedStick::Point throughTheGate(ScriptedStick::Point from, StickSample to, double fraction) {
    const double band = ScriptedStick::restingPoint(0).y;
    const std::array<ScriptedStick::Point, 4> waypoints{
        {from, {from.x, band}, {double(to.x), band}, {double(to.x), double(to.y)}}};
    const double legs = fraction * 3;
    const auto leg = std::min<std::size_t>(static_cast<std::size_t>(legs), 2);
    const double along = eased(legs - static_cast<double>(leg));
    const ScriptedStick::Point start = waypoints[leg];
    const ScriptedStick::Point end = waypoints[leg + 1];
    return {start.x + (end.x - start.x) * along, start.y + (end.y - start.y) * along};
}

}  // namespace

// Where the stick goes, and the move there, as the reader thread last saw them.
struct DemoStick::Motion {
    explicit Motion(std::uint64_t seed) : stick(seed) {}

    std::mutex mutex;
    const ScriptedStick stick;
    std::optional<ScriptedStick::Point> target;  // none: the walk
    bool moved = false;                          // a new target, not yet started towards
    ScriptedStick::Point from{};
    // When the last move began; none has at start.
    std::chrono::milliseconds since{-MOVE_TIME};
    ScriptedStick::Point last{};

    StickSample at(std::chrono::milliseconds time) {
        const std::lock_guard lock(mutex);
        StickSample goal = target ? stick.restingAt(*target, time) : stick.at(time);
        if (std::exchange(moved, false)) {
            from = last;
            since = time;
        }
        const double fraction =
            static_cast<double>((time - since).count()) / static_cast<double>(MOVE_TIME.count());
        if (fraction < 1.0) {
            const ScriptedStick::Point along = throughTheGate(from, goal, fraction);
            goal.x = static_cast<std::uint16_t>(std::lround(along.x));
            goal.y = static_cast<std::uint16_t>(std::lround(along.y));
        }
        last = {static_cast<double>(goal.x), static_cast<double>(goal.y)};
        return goal;
    }

    void goTo(std::optional<ScriptedStick::Point> point) {
        const std::lock_guard lock(mutex);
        target = point;
        moved = true;
    }
};

DemoStick::DemoStick(std::uint64_t seed) : motion_(std::make_shared<Motion>(seed)) {}

StickPath DemoStick::path() const {
    return [motion = motion_](std::chrono::milliseconds time) { return motion->at(time); };
}

void DemoStick::hold(HeldPosition position) {
    motion_->goTo(heldPoint(position));
}

void DemoStick::walk() {
    motion_->goTo(std::nullopt);
}

ScriptedStick::Point DemoStick::heldPoint(HeldPosition position) {
    switch (position) {
        case HeldPosition::Neutral:
            return HELD_NEUTRAL;
        case HeldPosition::Reverse:
            return HELD_REVERSE;
        case HeldPosition::SequentialUp:
            return {HELD_NEUTRAL.x, HELD_PUSH_UP_Y};
        case HeldPosition::SequentialDown:
            return {HELD_NEUTRAL.x, HELD_PULL_DOWN_Y};
        default: {
            const auto gear = static_cast<std::size_t>(position);
            return {HELD_COLUMN_X[(gear - 1) / 2], gear % 2 == 1 ? HELD_UPPER_Y : HELD_LOWER_Y};
        }
    }
}
