#pragma once
// The only path of output reports to the adapter. Reports go out in sequences: the steps of one
// sequence are spaced by the report gap where a step asks for it, no report of another sequence
// comes in between, and sequences run first in, first out. A report is handed to the transport,
// which tells when the send has returned, at once or later; the gap counts from that moment and
// is a timer on the event loop, so the GUI thread never waits for the adapter. A sequence can be
// put together from parts (Sequence::append), each keeping its end; the sender announces each
// step going out and each send's return, so that whoever watches a sequence listens instead of
// wrapping its steps.
//
// The queue is bounded: a request (identity request, read-back, keep-alive) replaces a request of
// its kind that has not begun, and a new connection drops the requests of the one before. Writes
// are never replaced. GUI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

#include "protocol.h"

struct SequenceStep {
    // Wait the report gap, counted from the return of the previous send, before this step.
    bool gapBefore = false;
    // Builds the report when the step runs, so that it carries the values of that moment.
    std::function<protocol::OutputReport()> build;
    // Told whether the send worked; returns whether the sequence goes on. Missing: go on while
    // sends work.
    std::function<bool(bool sent)> onSent;
    // Told just before the report is handed to the device: the device's reply may come back
    // before the news that the send has returned. May be missing.
    std::function<void()> goingOut = {};
    // Told, instead of everything else, when the step will never run because the program closed
    // before its turn came. May be missing.
    std::function<void()> abandoned = {};
    // Asked when the step's turn has come, after its gap: false ends the sequence there, this
    // step and those after it unsent (a report meant for an adapter that has gone meanwhile).
    // Missing: the step goes out.
    std::function<bool()> stillWanted = {};
};

// What a sequence is for: the user's writes, or one of the requests that a newer one of its kind
// makes needless.
enum class SequenceKind { Write, IdentityRequest, ReadBack, KeepAlive };

struct Sequence {
    std::vector<SequenceStep> steps;
    // Runs once when the sequence ends, however it ended, also when it is dropped unsent.
    std::function<void()> onFinished;
    SequenceKind kind = SequenceKind::Write;

    // Appends the steps of `part`, whose onFinished runs after this one's when the whole ends.
    void append(Sequence part);
    // Adds `more` to what runs when the sequence ends, after what runs already.
    void thenOnFinished(std::function<void()> more);
};

// Names a sequence that runs, in the sender's signals.
using SequenceId = quint64;

class ReportSender : public QObject {
    Q_OBJECT
public:
    // Sends one report and calls `returned` once with whether it worked: before it returns, or
    // later on the GUI thread.
    using Transport = std::function<void(const protocol::OutputReport& report,
                                         std::function<void(bool sent)> returned)>;
    static constexpr int REPORT_GAP_MS = 200;

    explicit ReportSender(Transport transport, QObject* parent = nullptr);

    // Queues the sequence. When nothing is running, its first report is handed over before this
    // call returns. A request replaces a request of its kind that has not begun. Returns the id
    // that the signals below give it.
    SequenceId run(Sequence sequence);
    // A sequence of one report whose outcome the caller hears through `onSent`.
    void sendOne(const protocol::OutputReport& report, std::function<void(bool sent)> onSent = {},
                 SequenceKind kind = SequenceKind::Write);
    bool isBusy() const;

    // Drops every request that has not sent its next report yet: a new connection asks afresh.
    void dropRequests();
    // For closing: drops every request that has not begun, and ends a running request after its
    // send in flight; writes, the running one and those queued behind it, go on to their end, so
    // that what the user set reaches the adapter. Sequences asked for from now on end at once,
    // unsent.
    void closeDown();
    // For closing when time is up: every step that has not been handed to the device is told it
    // is abandoned, and its sequence ends; a send in flight still returns as it will.
    void abandon();

signals:
    // A step of the sequence, counted from 0, is about to hand its report to the device; and its
    // send has returned. Emitted whether or not the step has callbacks of its own; a listener
    // must not queue or drop sequences.
    void stepGoingOut(SequenceId sequence, int step);
    void stepReturned(SequenceId sequence, int step, bool sent);

private:
    struct Queued {
        Sequence sequence;
        SequenceId id = 0;
    };

    void runSteps();
    void sendReturned(bool sent);
    void finishCurrent();
    bool currentHasBegun() const;
    // Removes the sequences that have not begun and for which `drop` says yes, finishing them.
    void dropWaiting(const std::function<bool(const Sequence&)>& drop);

    Transport transport_;
    std::deque<Queued> queue_;
    SequenceId lastId_ = 0;
    std::size_t nextStep_ = 0;
    bool running_ = false;
    bool awaitingSend_ = false;
    bool closingDown_ = false;
    QTimer gapTimer_;
    QElapsedTimer sinceLastSend_;
};
