/*
 * Feeds position reports to a settling watch until the watch decides, the reports stop or the
 * adapter goes away. The link's reports and two timers, all started in the constructor, lead to
 * end(), where the first reason wins and the later ones are dropped.
 */
#include "held_position_capture.h"

#include "adapter/protocol.h"

HeldPositionCapture::HeldPositionCapture(AdapterLink& link, SettlingRule rule, int silenceLimitMs,
                                         std::optional<SampleSpan> previous, QObject* parent)
    : QObject(parent), link_(link), watch_(rule, previous), silenceLimitMs_(silenceLimitMs) {
    clock_.start();
    silence_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, &HeldPositionCapture::silent);
    silence_.start(silenceLimitMs_);
    connect(&pluggedIn_, &QTimer::timeout, this, &HeldPositionCapture::checkPluggedIn);
    pluggedIn_.start(AdapterLink::WATCHDOG_MS);
    connect(&link_, &AdapterLink::reportHandled, this, &HeldPositionCapture::positionReported);
}

void HeldPositionCapture::positionReported(int replyType) {
    if (replyType != protocol::REPLY_POSITION) return;
    // Restarted before the range check below, so a garbled position report still counts as a sign
    // that the adapter is talking.
    silence_.start(silenceLimitMs_);
    const std::chrono::milliseconds now(clock_.elapsed());
    const AdapterState& state = link_.state();
    // A position off the stick's travel comes from a garbled report, not from the stick.
    if (state.AXISX > HELD_SAMPLE_MAX || state.AXISY > HELD_SAMPLE_MAX) return;
    const HeldSample sample{state.AXISX, state.AXISY};
    const SettlingWatch::Phase phase = watch_.add(now, sample);
    // Sent before end(), so a listener sees the last sample ahead of the ended signal.
    emit reported(sample, now, phase);
    if (phase == SettlingWatch::Phase::Done) end(End::Taken);
    if (phase == SettlingWatch::Phase::TimedOut)
        end(watch_.hasLeft() ? End::TimedOut : End::NeverLeft);
}

void HeldPositionCapture::checkPluggedIn() {
    if (adapterGone()) end(End::Unplugged);
}

void HeldPositionCapture::silent() {
    // Silence may be noticed before the next plugged-in check, so the device is asked again to
    // give the right reason.
    end(adapterGone() ? End::Unplugged : End::NoReports);
}

bool HeldPositionCapture::adapterGone() const {
    return link_.device() == nullptr || !link_.device()->isPluggedIn();
}

void HeldPositionCapture::end(End how) {
    // The flag is set before the signal goes out, so hasEnded() is already true in its slots and a
    // second call does nothing.
    if (std::exchange(ended_, true)) return;
    silence_.stop();
    pluggedIn_.stop();
    disconnect(&link_, nullptr, this, nullptr);
    emit ended(how);
}
