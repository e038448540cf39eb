#pragma once
// When a stick that the user was asked to hold counts as settled, and the samples taken once it
// has. The watch is fed the position reports as they come, with their times; it keeps no clock of
// its own. Plain C++ over the held positions' types; one owner, any thread.
//
// The rule: the stick has settled when every report of the last `settleTime` lies within
// `spread` plot units on each axis (the farthest apart of them differ by at most that much), and
// reports have come for at least that long. From the report that completes the settling on, the
// reports of the next `takeTime` are the position's samples; they must keep within the spread
// too, or the stick was still moving: the watch drops them and waits for it to settle again. A
// position that has not been taken within `timeout` of its first report has timed out.
//
// A stick that rests where the previous position was taken has not been put in the new one yet:
// given the previous position's samples, the watch first waits for a report outside them (by more
// than the spread), unless the user confirms that the stick is already there.

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "held_positions.h"

struct SettlingRule {
    int spread = 10;  // a resting stick's jitter stays well within this; a moving one does not
    std::chrono::milliseconds settleTime{500};
    std::chrono::milliseconds takeTime{1000};
    std::chrono::milliseconds timeout{30000};
};

// The smallest box that holds some samples.
struct SampleSpan {
    int xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;

    static SampleSpan around(HeldSample sample) { return {sample.x, sample.x, sample.y, sample.y}; }
    // Empty samples give nothing.
    static std::optional<SampleSpan> of(const std::vector<HeldSample>& samples);
    void include(HeldSample sample);
    bool fitsWithin(int spread) const { return xHigh - xLow <= spread && yHigh - yLow <= spread; }
    // Whether `sample` lies within the box grown by `margin` on every side.
    bool holds(HeldSample sample, int margin) const;
};

class SettlingWatch {
public:
    enum class Phase { Leaving, Settling, Taking, Done, TimedOut };

    // `previous`: where the position asked for before this one was taken, if it was.
    explicit SettlingWatch(SettlingRule rule, std::optional<SampleSpan> previous = std::nullopt)
        : rule_(rule),
          previous_(previous),
          phase_(previous ? Phase::Leaving : Phase::Settling),
          hasLeft_(!previous) {}

    // One position report, `at` from any fixed start; the times never go back. Returns the phase
    // after it.
    Phase add(std::chrono::milliseconds at, HeldSample sample);
    // The user says the stick is in the position although it has not left the previous one.
    void confirmItIsThere();

    Phase phase() const { return phase_; }
    // Whether the stick has left the previous position, or the user confirmed it need not.
    bool hasLeft() const { return hasLeft_; }
    // The samples taken so far; all of them once Done.
    const std::vector<HeldSample>& taken() const { return taken_; }

private:
    struct TimedSample {
        std::chrono::milliseconds at;
        HeldSample sample;
    };
    SampleSpan recentSpan() const;
    void leave(std::chrono::milliseconds at, HeldSample sample);
    void settle(std::chrono::milliseconds at, HeldSample sample);
    void take(std::chrono::milliseconds at, HeldSample sample);

    SettlingRule rule_;
    std::optional<SampleSpan> previous_;
    Phase phase_;
    bool hasLeft_;
    std::chrono::milliseconds firstAt_{-1};
    std::chrono::milliseconds takingSince_{0};
    // While settling: the reports since the stick last moved, at most a settle time of them.
    std::deque<TimedSample> recent_;
    std::vector<HeldSample> taken_;
    SampleSpan takenSpan_;
};
