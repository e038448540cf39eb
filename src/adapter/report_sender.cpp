/*
 * Works on the front of a queue of sequences, one step at a time. runSteps() hands a step's report
 * to the transport, and sendReturned() settles the outcome, moves nextStep_ on and calls
 * runSteps() again. nextStep_ and awaitingSend_ describe the front sequence alone. running_ is set
 * while the loop or a step's callbacks run, so a sequence queued from there only joins the queue.
 * A sequence leaves by finishCurrent(), dropWaiting() or abandon(), and each of them runs its
 * onFinished.
 */
#include "report_sender.h"

#include <utility>

ReportSender::ReportSender(Transport transport, QObject* parent)
    : QObject(parent), transport_(std::move(transport)) {
    // A coarse timer may fire up to 5 % early; the gap is a minimum.
    gapTimer_.setTimerType(Qt::PreciseTimer);
    gapTimer_.setSingleShot(true);
    // The timeout carries no state: runSteps() measures the gap again and waits for whatever is
    // left of it.
    connect(&gapTimer_, &QTimer::timeout, this, &ReportSender::runSteps);
}

// The kind of `part` is not taken over; the whole keeps its own.
void Sequence::append(Sequence part) {
    for (SequenceStep& step : part.steps) steps.push_back(std::move(step));
    thenOnFinished(std::move(part.onFinished));
}

void Sequence::thenOnFinished(std::function<void()> more) {
    if (!more) return;
    if (!onFinished) {
        onFinished = std::move(more);
        return;
    }
    onFinished = [first = std::move(onFinished), then = std::move(more)] {
        first();
        then();
    };
}

SequenceId ReportSender::run(Sequence sequence) {
    const SequenceId id = ++lastId_;
    if (closingDown_) {
        if (sequence.onFinished) sequence.onFinished();
        return id;
    }
    // Dropping comes before queueing, or the new request would match its own kind and be removed.
    if (sequence.kind != SequenceKind::Write)
        dropWaiting(
            [kind = sequence.kind](const Sequence& waiting) { return waiting.kind == kind; });
    queue_.push_back({std::move(sequence), id});
    runSteps();
    return id;
}

void ReportSender::sendOne(const protocol::OutputReport& report,
                           std::function<void(bool sent)> onSent, SequenceKind kind) {
    SequenceStep step;
    step.build = [report] { return report; };
    step.onSent = [onSent = std::move(onSent)](bool sent) {
        if (onSent) onSent(sent);
        // The only step has run, so the sequence ends next whether or not the send worked.
        return true;
    };
    run(Sequence{{std::move(step)}, {}, kind});
}

bool ReportSender::isBusy() const {
    // running_ counts too: the last sequence has already left the queue when its onFinished runs.
    return running_ || awaitingSend_ || !queue_.empty();
}

void ReportSender::dropRequests() {
    const auto isRequest = [](const Sequence& sequence) {
        return sequence.kind != SequenceKind::Write;
    };
    // dropWaiting() spares a sequence that has begun, so a request pausing between two steps is
    // ended here.
    if (!awaitingSend_ && !queue_.empty() && isRequest(queue_.front().sequence) &&
        currentHasBegun()) {
        gapTimer_.stop();
        finishCurrent();
    }
    dropWaiting(isRequest);
    runSteps();
}

void ReportSender::closeDown() {
    // Set first, so that a request queued by an onFinished called below ends at once in run().
    closingDown_ = true;
    dropWaiting([](const Sequence& waiting) { return waiting.kind != SequenceKind::Write; });
    if (!awaitingSend_ && !queue_.empty() && queue_.front().sequence.kind != SequenceKind::Write) {
        gapTimer_.stop();
        finishCurrent();
    }
}

void ReportSender::abandon() {
    closeDown();
    gapTimer_.stop();
    // The sequence whose send is in flight keeps its place until the send returns.
    const std::size_t keptFront = awaitingSend_ ? 1 : 0;
    std::vector<std::pair<Sequence, std::size_t>> abandoned;
    // Moved out before any callback runs. The front may be partly sent: with nextStep_ at 2 of 6,
    // only steps 2 to 5 are told.
    for (std::size_t index = keptFront; index < queue_.size(); ++index)
        abandoned.emplace_back(std::move(queue_[index].sequence), index == 0 ? nextStep_ : 0);
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(keptFront), queue_.end());
    if (keptFront == 0) nextStep_ = 0;
    if (keptFront == 1) {
        // Its steps after the one in flight will not run either.
        Sequence& running = queue_.front().sequence;
        for (std::size_t step = nextStep_ + 1; step < running.steps.size(); ++step)
            if (running.steps[step].abandoned) running.steps[step].abandoned();
        // The step in flight becomes the last one, so runSteps() finishes the sequence once its
        // send has returned.
        running.steps.resize(nextStep_ + 1);
    }
    for (auto& [sequence, from] : abandoned) {
        for (std::size_t step = from; step < sequence.steps.size(); ++step)
            if (sequence.steps[step].abandoned) sequence.steps[step].abandoned();
        if (sequence.onFinished) sequence.onFinished();
    }
}

// Runs steps of the queued sequences until one waits for its send to return or for its gap, or
// the queue is empty. Guarded against re-entry: a step's callback may queue another sequence,
// which then waits its turn.
void ReportSender::runSteps() {
    if (running_ || awaitingSend_) return;
    running_ = true;
    while (!queue_.empty() && !awaitingSend_) {
        Sequence& current = queue_.front().sequence;
        if (nextStep_ >= current.steps.size() ||
            (closingDown_ && current.kind != SequenceKind::Write)) {
            finishCurrent();
            continue;
        }
        const SequenceStep& step = current.steps[nextStep_];
        // The clock is invalid until a first send has returned, so the very first report waits for
        // nothing. It spans sequences.
        if (step.gapBefore && sinceLastSend_.isValid()) {
            // Rounded up to whole milliseconds: 49.8 ms left starts a 50 ms timer, where 49 would
            // fire short of the gap.
            const qint64 remainingNs = REPORT_GAP_MS * 1'000'000LL - sinceLastSend_.nsecsElapsed();
            if (remainingNs > 0) {
                if (!gapTimer_.isActive())
                    gapTimer_.start(static_cast<int>((remainingNs + 999'999) / 1'000'000));
                break;
            }
        }
        if (step.stillWanted && !step.stillWanted()) {
            finishCurrent();
            continue;
        }
        // Set before the transport is called, since it may return at once and sendReturned()
        // clears the flag; the loop then goes on.
        awaitingSend_ = true;
        if (step.goingOut) step.goingOut();
        emit stepGoingOut(queue_.front().id, static_cast<int>(nextStep_));
        transport_(step.build(), [this](bool sent) { sendReturned(sent); });
    }
    running_ = false;
}

// Runs inside runSteps() when the transport returned at once, else on its own; a sequence that the
// step's callback queues waits until the step is done.
void ReportSender::sendReturned(bool sent) {
    awaitingSend_ = false;
    sinceLastSend_.start();
    // Restored below: true inside runSteps(), whose loop carries on, and false for a late return,
    // where the call at the end resumes the queue.
    const bool runningBefore = std::exchange(running_, true);
    emit stepReturned(queue_.front().id, static_cast<int>(nextStep_), sent);
    const SequenceStep& step = queue_.front().sequence.steps[nextStep_];
    const bool goOn = step.onSent ? step.onSent(sent) : sent;
    ++nextStep_;
    if (!goOn) finishCurrent();
    running_ = runningBefore;
    runSteps();
}

// The sequence is off the queue and nextStep_ is back at 0 before onFinished runs, because that
// callback may call run().
void ReportSender::finishCurrent() {
    Sequence finished = std::move(queue_.front().sequence);
    queue_.pop_front();
    nextStep_ = 0;
    if (finished.onFinished) finished.onFinished();
}

bool ReportSender::currentHasBegun() const {
    // A front sequence still waiting for the gap before its first step has not begun and can be
    // replaced.
    return nextStep_ > 0 || awaitingSend_;
}

void ReportSender::dropWaiting(const std::function<bool(const Sequence&)>& drop) {
    std::vector<Sequence> dropped;
    for (auto it = queue_.begin(); it != queue_.end();) {
        const bool begun = it == queue_.begin() && currentHasBegun();
        if (!begun && drop(it->sequence)) {
            dropped.push_back(std::move(it->sequence));
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    // Called only after the loop, since an onFinished that queues a sequence would invalidate the
    // iterator.
    for (Sequence& sequence : dropped)
        if (sequence.onFinished) sequence.onFinished();
}
