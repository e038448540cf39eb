#include "demo_adapter.h"

namespace {
// Any fixed seed: every demo run shows the same noise.
constexpr std::uint64_t DEMO_SEED = 27;
}  // namespace

std::unique_ptr<SimulatedHidAccess> makeDemoHidAccess() {
    auto access = std::make_unique<SimulatedHidAccess>(1);
    SimulatedAdapter& adapter = access->adapter();
    adapter.setStickPath([stick = ScriptedStick(DEMO_SEED)](std::chrono::milliseconds time) {
        return stick.at(time);
    });
    adapter.startPositionStream(DEMO_REPORT_INTERVAL);
    return access;
}
