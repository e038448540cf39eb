#include "demo_adapter.h"

namespace {

// Any fixed seed: every demo run shows the same noise.
constexpr std::uint64_t DEMO_SEED = 27;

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
    values.xLine1 = midway(upperLeft.x, middle.x);
    values.xLine2 = midway(middle.x, right.x);
    values.gearUp = midway(neutral.y, upperLeft.y);
    values.gearDown = midway(neutral.y, lowerLeft.y);
    values.seqUp = midway(neutral.y, values.gearUp);
    values.seqDown = midway(neutral.y, values.gearDown);
    values.model = protocol::MODEL_G27;
    return values;
}

std::unique_ptr<SimulatedHidAccess> makeDemoHidAccess() {
    auto access = std::make_unique<SimulatedHidAccess>(1);
    SimulatedAdapter& adapter = access->adapter();
    adapter.setStored(demoStoredValues());
    adapter.setStickPath([stick = ScriptedStick(DEMO_SEED)](std::chrono::milliseconds time) {
        return stick.at(time);
    });
    adapter.startPositionStream(DEMO_REPORT_INTERVAL);
    return access;
}
