/*
 * Decides from a stream of timed position reports when a stick is at rest, and collects the
 * samples that follow. Each report enters through add, which hands it to the step of the current
 * phase. A step can pass the same report on to settle, so one report may both end a phase and open
 * the next. Done and TimedOut are final.
 */
#include "settling.h"

#include <algorithm>

std::optional<SampleSpan> SampleSpan::of(const std::vector<HeldSample>& samples) {
    if (samples.empty()) return std::nullopt;
    SampleSpan span = around(samples.front());
    for (const HeldSample& sample : samples) span.include(sample);
    return span;
}

void SampleSpan::include(HeldSample sample) {
    xLow = std::min(xLow, sample.x);
    xHigh = std::max(xHigh, sample.x);
    yLow = std::min(yLow, sample.y);
    yHigh = std::max(yHigh, sample.y);
}

bool SampleSpan::holds(HeldSample sample, int margin) const {
    return sample.x >= xLow - margin && sample.x <= xHigh + margin && sample.y >= yLow - margin &&
           sample.y <= yHigh + margin;
}

SettlingWatch::Phase SettlingWatch::add(std::chrono::milliseconds at, HeldSample sample) {
    if (firstAt_.count() < 0) firstAt_ = at;
    switch (phase_) {
        case Phase::Leaving:
            leave(at, sample);
            break;
        case Phase::Settling:
            settle(at, sample);
            break;
        case Phase::Taking:
            take(at, sample);
            break;
        case Phase::Done:
        case Phase::TimedOut:
            return phase_;
    }
    // Tested after the step, so a report that completes the settling wins over the timeout, and
    // taking is not cut short. A fall back to Settling past the limit times out on that same
    // report.
    if ((phase_ == Phase::Leaving || phase_ == Phase::Settling) && at - firstAt_ >= rule_.timeout)
        phase_ = Phase::TimedOut;
    return phase_;
}

void SettlingWatch::confirmItIsThere() {
    if (phase_ != Phase::Leaving) return;
    phase_ = Phase::Settling;
    hasLeft_ = true;
}

void SettlingWatch::leave(std::chrono::milliseconds at, HeldSample sample) {
    if (previous_->holds(sample, rule_.spread)) return;
    phase_ = Phase::Settling;
    hasLeft_ = true;
    settle(at, sample);
}

// With a spread of 10, x values 500, 505 and 512 drop the 500, and the calm then counts from the
// 505. The newest report alone spans 0, so recent_ keeps at least that one.
void SettlingWatch::settle(std::chrono::milliseconds at, HeldSample sample) {
    recent_.push_back({at, sample});
    // The oldest reports go until the rest fit: the stick has been calm since the first kept.
    while (!recentSpan().fitsWithin(rule_.spread)) recent_.pop_front();
    if (at - recent_.front().at < rule_.settleTime) return;
    // The report that completes the settling is not itself a sample; taken_ starts with the next
    // one.
    phase_ = Phase::Taking;
    takingSince_ = at;
    recent_.clear();
    taken_.clear();
}

void SettlingWatch::take(std::chrono::milliseconds at, HeldSample sample) {
    if (taken_.empty()) takenSpan_ = SampleSpan::around(sample);
    takenSpan_.include(sample);
    if (!takenSpan_.fitsWithin(rule_.spread)) {
        // The stick moved while its samples were taken: they belong to no one position.
        phase_ = Phase::Settling;
        taken_.clear();
        // The report that broke the spread opens the new settling.
        settle(at, sample);
        return;
    }
    taken_.push_back(sample);
    if (at - takingSince_ >= rule_.takeTime) phase_ = Phase::Done;
}

SampleSpan SettlingWatch::recentSpan() const {
    SampleSpan span = SampleSpan::around(recent_.front().sample);
    for (const TimedSample& timed : recent_) span.include(timed.sample);
    return span;
}
