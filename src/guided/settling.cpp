#include "settling.h"

#include <algorithm>

SettlingWatch::Phase SettlingWatch::add(std::chrono::milliseconds at, HeldSample sample) {
    switch (phase_) {
        case Phase::Settling:
            settle(at, sample);
            break;
        case Phase::Taking:
            taken_.push_back(sample);
            if (at - takingSince_ >= rule_.takeTime) phase_ = Phase::Done;
            break;
        case Phase::Done:
        case Phase::TimedOut:
            break;
    }
    return phase_;
}

void SettlingWatch::settle(std::chrono::milliseconds at, HeldSample sample) {
    if (firstAt_.count() < 0) firstAt_ = at;
    recent_.push_back({at, sample});
    // The oldest reports go until the rest fit: the stick has been calm since the first kept.
    while (!recentFitTheSpread()) recent_.pop_front();
    if (at - recent_.front().at >= rule_.settleTime) {
        phase_ = Phase::Taking;
        takingSince_ = at;
        recent_.clear();
        return;
    }
    if (at - firstAt_ >= rule_.timeout) phase_ = Phase::TimedOut;
}

SettlingWatch::Span SettlingWatch::recentSpan() const {
    if (recent_.empty()) return {0, 0, 0, 0};
    Span span{recent_.front().sample.x, recent_.front().sample.x, recent_.front().sample.y,
              recent_.front().sample.y};
    for (const TimedSample& timed : recent_) {
        span.xLow = std::min(span.xLow, timed.sample.x);
        span.xHigh = std::max(span.xHigh, timed.sample.x);
        span.yLow = std::min(span.yLow, timed.sample.y);
        span.yHigh = std::max(span.yHigh, timed.sample.y);
    }
    return span;
}

bool SettlingWatch::recentFitTheSpread() const {
    const Span span = recentSpan();
    return span.xHigh - span.xLow <= rule_.spread && span.yHigh - span.yLow <= rule_.spread;
}
