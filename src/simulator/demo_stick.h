#pragma once
// The demo's stick, which the window's guided calibration can ask for: it walks the scripted path
// (scripted_stick.h) until a position is asked for, then goes there within MOVE_TIME, through the
// H pattern's gate, and rests,
// with the walk's noise, until it is asked elsewhere or let go, when it goes back to the walk. A
// move starts from wherever the stick stood. The calibration asks on the GUI thread and the
// adapter reads the stick on its reader thread; a copy shares the same stick. Any thread.

#include <chrono>
#include <memory>

#include "adapter_model.h"
#include "guided/held_positions.h"
#include "scripted_stick.h"

class DemoStick {
public:
    // Well under the second a user gives the demo to follow.
    static constexpr std::chrono::milliseconds MOVE_TIME{600};

    explicit DemoStick(std::uint64_t seed);

    // The stick as the adapter reads it.
    StickPath path() const;
    // Goes to where a hand holds the stick in this position, and rests there.
    void hold(HeldPosition position);
    // Goes back to the walk.
    void walk();

    // Where the demo's hand holds the stick in each position: a little deeper into each gear and
    // further out in each column than the walk turns, so that the lines suggested for it differ
    // from the ones the demo's adapter stores.
    static ScriptedStick::Point heldPoint(HeldPosition position);

private:
    struct Motion;
    std::shared_ptr<Motion> motion_;
};
