#include "report_sender.h"

ReportSender::ReportSender(Transport transport, QObject* parent)
    : QObject(parent), transport_(std::move(transport)) {
    // A coarse timer may fire up to 5 % early; the gap is a minimum.
    gapTimer_.setTimerType(Qt::PreciseTimer);
    gapTimer_.setSingleShot(true);
    connect(&gapTimer_, &QTimer::timeout, this, &ReportSender::runSteps);
}

void ReportSender::run(Sequence sequence) {
    queue_.push_back(std::move(sequence));
    if (!running_) runSteps();
}

void ReportSender::sendOne(const protocol::OutputReport& report,
                           std::function<void(bool sent)> onSent) {
    SequenceStep step;
    step.build = [report] { return report; };
    step.onSent = [onSent = std::move(onSent)](bool sent) {
        if (onSent) onSent(sent);
        return true;
    };
    run(Sequence{{std::move(step)}, {}});
}

bool ReportSender::isBusy() const {
    return running_ || !queue_.empty();
}

// Runs steps of the queued sequences until one has to wait for its gap or the queue is empty.
// Guarded against re-entry: a step's callback may queue another sequence, which then waits its
// turn.
void ReportSender::runSteps() {
    if (running_) return;
    running_ = true;
    while (!queue_.empty()) {
        Sequence& current = queue_.front();
        if (nextStep_ >= current.steps.size()) {
            finishCurrent();
            continue;
        }
        SequenceStep& step = current.steps[nextStep_];
        if (step.gapBefore && sinceLastSend_.isValid()) {
            const qint64 remainingNs = REPORT_GAP_MS * 1'000'000LL - sinceLastSend_.nsecsElapsed();
            if (remainingNs > 0) {
                if (!gapTimer_.isActive())
                    gapTimer_.start(static_cast<int>((remainingNs + 999'999) / 1'000'000));
                running_ = false;
                return;
            }
        }
        const bool sent = transport_(step.build());
        sinceLastSend_.start();
        const bool goOn = step.onSent ? step.onSent(sent) : sent;
        ++nextStep_;
        if (!goOn) finishCurrent();
    }
    running_ = false;
}

void ReportSender::finishCurrent() {
    Sequence finished = std::move(queue_.front());
    queue_.pop_front();
    nextStep_ = 0;
    if (finished.onFinished) finished.onFinished();
}
