#pragma once
// When a stick that the user was asked to hold counts as settled, and the samples taken once it
// has. The watch is fed the position reports as they come, with their times; it keeps no clock of
// its own. Plain C++ over the held positions' types; one owner, any thread.
//
// The rule: the stick has settled when every report of the last `settleTime` lies within
// `spread` plot units on each axis (the farthest apart of them differ by at most that much), and
// reports have come for at least that long. From the report that completes the settling on, the
// reports of the next `takeTime` are the position's samples. A position that has not settled
// within `timeout` of its first report has timed out.

#include <chrono>
#include <deque>
#include <vector>

#include "held_positions.h"

struct SettlingRule {
    int spread = 10;  // a resting stick's jitter stays well within this; a moving one does not
    std::chrono::milliseconds settleTime{500};
    std::chrono::milliseconds takeTime{1000};
    std::chrono::milliseconds timeout{30000};
};

class SettlingWatch {
public:
    enum class Phase { Settling, Taking, Done, TimedOut };

    explicit SettlingWatch(SettlingRule rule) : rule_(rule) {}

    // One position report, `at` from any fixed start; the times never go back. Returns the phase
    // after it.
    Phase add(std::chrono::milliseconds at, HeldSample sample);

    Phase phase() const { return phase_; }
    // While settling: the smallest box that holds the reports since the stick last moved more than
    // the spread.
    struct Span {
        int xLow, xHigh, yLow, yHigh;
    };
    Span recentSpan() const;
    // The samples taken so far; all of them once Done.
    const std::vector<HeldSample>& taken() const { return taken_; }

private:
    struct TimedSample {
        std::chrono::milliseconds at;
        HeldSample sample;
    };
    bool recentFitTheSpread() const;
    void settle(std::chrono::milliseconds at, HeldSample sample);

    SettlingRule rule_;
    Phase phase_ = Phase::Settling;
    std::chrono::milliseconds firstAt_{-1};
    std::chrono::milliseconds takingSince_{0};
    // While settling: the reports since the stick last moved, at most a settle time of them.
    std::deque<TimedSample> recent_;
    std::vector<HeldSample> taken_;
};
