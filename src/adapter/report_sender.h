#pragma once
// The only path of output reports to the adapter. Reports go out in sequences: the steps of one
// sequence are spaced by the report gap where a step asks for it, no report of another sequence
// comes in between, and sequences run first in, first out. The gap is a timer on the event loop,
// so the GUI thread never sleeps while a sequence waits.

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
};

struct Sequence {
    std::vector<SequenceStep> steps;
    // Runs once when the sequence ends, however it ended.
    std::function<void()> onFinished;
};

class ReportSender : public QObject {
    Q_OBJECT
public:
    using Transport = std::function<bool(const protocol::OutputReport&)>;
    static constexpr int REPORT_GAP_MS = 200;

    explicit ReportSender(Transport transport, QObject* parent = nullptr);

    // Queues the sequence. When nothing is running, its first steps (up to the first gap) run
    // before this call returns.
    void run(Sequence sequence);
    // A sequence of one report whose outcome the caller hears through `onSent`.
    void sendOne(const protocol::OutputReport& report, std::function<void(bool sent)> onSent = {});
    bool isBusy() const;

private:
    void runSteps();
    void finishCurrent();

    Transport transport_;
    std::deque<Sequence> queue_;
    std::size_t nextStep_ = 0;
    bool running_ = false;
    QTimer gapTimer_;
    QElapsedTimer sinceLastSend_;
};
