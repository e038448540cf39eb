/*
 * Assembles the demo's simulated adapter and derives its stored lines from the scripted stick's
 * resting points, so the lines follow if those points move.
 */
#include "demo_adapter.h"

namespace {

// Any fixed seed: every demo run shows the same noise.
constexpr std::uint64_t DEMO_SEED = 27;

// Drops the fraction: between 565 and 700 the result is 632, not 632.5.
std::uint16_t midway(double from, double to) {
    return static_cast<std::uint16_t>((from + to) / 2);
}

}  // namespace

StoredValues demoStoredValues() {
    const ScriptedStick::Point neutral = ScriptedStick::restingPoint(0);
    const ScriptedStick::Point upperLeft = ScriptedStick::restingPoint(1);
    const ScriptedStick::Point lowerLeft = ScriptedStick::restingPoint(2);
    const ScriptedStick::Point middle = ScriptedStick::restingPoint(3);
    const ScriptedStick::Point right = ScriptedStick::restingPoint(5);
    StoredValues values;
    LinePositions& lines = values.lines;
    lines.left = midway(upperLeft.x, middle.x);
    lines.right = midway(middle.x, right.x);
    lines.gearUp = midway(neutral.y, upperLeft.y);
    lines.gearDown = midway(neutral.y, lowerLeft.y);
    // Needs gearUp and gearDown already set, since each sequential line is halved from its gear
    // line as stored.
    lines.seqUp = midway(neutral.y, lines.gearUp);
    lines.seqDown = midway(neutral.y, lines.gearDown);
    values.model = MODEL_G27;
    return values;
}

DemoAdapter makeDemoAdapter() {
    // The path handed to the adapter shares its motion with demo.stick, so hold() and walk() on
    // the returned stick still steer it.
    DemoAdapter demo{std::make_unique<SimulatedHidAccess>(1), DemoStick(DEMO_SEED)};
    SimulatedAdapter& adapter = demo.access->adapter();
    adapter.setStored(demoStoredValues());
    adapter.setStickPath(demo.stick.path());
    // Started last, so that the stream begins with the stored lines and the path in place.
    adapter.startPositionStream(DEMO_REPORT_INTERVAL);
    return demo;
}
