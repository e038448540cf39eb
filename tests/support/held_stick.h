#pragma once
// A shifter's stick held where a test puts it, for guided calibrations: each held position has a
// resting point (the scripted stick's for neutral and the gears, reverse beside 6th, the pushes
// between neutral and the gear rows), and the stick jitters around it by a few units, report by
// report. Also a recording of such a stick. Any seven samples in a row reach both ends of the
// jitter, so that the extremes of a position's samples are its resting point ±3 on each axis,
// whatever the timing: a test can work its lines and margins out by hand.

#include <array>
#include <atomic>
#include <chrono>
#include <memory>

#include "guided/recording.h"
#include "simulator/scripted_stick.h"
#include "simulator/simulated_adapter.h"

inline ScriptedStick::Point restingPointOf(HeldPosition position) {
    switch (position) {
        case HeldPosition::Reverse: {
            const ScriptedStick::Point sixth = ScriptedStick::restingPoint(6);
            return {sixth.x + 25, sixth.y - 10};
        }
        case HeldPosition::SequentialUp:
            return {ScriptedStick::restingPoint(0).x, 680};
        case HeldPosition::SequentialDown:
            return {ScriptedStick::restingPoint(0).x, 380};
        default:
            return ScriptedStick::restingPoint(static_cast<int>(position));
    }
}

// The jitter of the n-th sample, within ±3 on each axis: each axis runs through all seven values
// in any seven samples in a row, in a different order.
inline int jitter(std::int64_t n, int axis) {
    return static_cast<int>((axis == 0 ? n : 3 * n) % 7) - 3;
}

// Where the stick is: one held position, or anywhere (it never settles).
class HeldStick {
public:
    static constexpr int WANDERING = -1;

    // From now on the adapter's position reports follow this stick. The adapter builds each report
    // as it is read, several at once for a reader that comes back late: the jitter goes by the
    // report, not by the time.
    void attachTo(SimulatedAdapter& adapter) {
        adapter.setStickPath(
            [state = state_, worn = worn_,
             reports = std::make_shared<std::int64_t>(0)](std::chrono::milliseconds at) {
                const int held = state->load();
                const std::int64_t ms = at.count();
                if (held == WANDERING)
                    return StickSample{static_cast<std::uint16_t>(100 + (ms * 97) % 800),
                                       static_cast<std::uint16_t>(100 + (ms * 61) % 800), 0,
                                       ScriptedStick::HAT_AT_REST};
                const std::int64_t report = (*reports)++;
                const ScriptedStick::Point point = restingPointOf(static_cast<HeldPosition>(held));
                const int wornBy = (*worn)[static_cast<std::size_t>(held)].load();
                return StickSample{static_cast<std::uint16_t>(point.x + wornBy + jitter(report, 0)),
                                   static_cast<std::uint16_t>(point.y + jitter(report, 1)), 0,
                                   ScriptedStick::HAT_AT_REST};
            });
    }
    void hold(HeldPosition position) {
        if (!jammed_) state_->store(static_cast<int>(position));
    }
    void wander() { state_->store(WANDERING); }
    // From now on the stick held in `position` rests `dx` units right of its resting point, as
    // on a shifter whose potentiometer has worn.
    void wear(HeldPosition position, int dx) {
        (*worn_)[static_cast<std::size_t>(position)].store(dx);
    }
    // From now on the stick stays where it is, whatever it is asked to do.
    void jam() { jammed_ = true; }

private:
    std::shared_ptr<std::atomic<int>> state_ =
        std::make_shared<std::atomic<int>>(static_cast<int>(HeldPosition::Neutral));
    std::shared_ptr<std::array<std::atomic<int>, HELD_POSITIONS.size()>> worn_ =
        std::make_shared<std::array<std::atomic<int>, HELD_POSITIONS.size()>>();
    bool jammed_ = false;
};

// A recording of a stick held at each resting point in turn, `count` samples each; the
// sequential positions only for a model that has them.
inline Recording restingRecording(std::uint8_t model, bool sequential, int count = 40) {
    Recording recording;
    recording.model = model;
    for (const HeldPositionDefinition& definition : HELD_POSITIONS) {
        if (definition.sequential && !sequential) continue;
        const ScriptedStick::Point point = restingPointOf(definition.position);
        for (int k = 0; k < count; ++k)
            samplesOf(recording.samples, definition.position)
                .push_back({static_cast<int>(point.x) + jitter(k, 0),
                            static_cast<int>(point.y) + jitter(k, 1)});
    }
    return recording;
}
