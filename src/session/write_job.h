#pragma once
// One write to an open adapter, as a job over its adapter link: the reports go out as one
// sequence, the report gap before each, followed by the reads that `readAfter` asks for, and the
// job ends when those have been answered. A write that stops part-way (a send fails, the adapter
// goes, a second signal) is reported with what reached the adapter and the way to undo it; a
// first signal lets the sequence and its reads finish (interruption.h). The sequence's steps keep
// what they update to themselves, so a job that goes before its sequence ends (the window
// closing) leaves nothing behind for them to reach. GUI thread only.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "adapter/adapter_link.h"
#include "adapter_job.h"
#include "session_environment.h"
#include "write_plan.h"
#include "write_report.h"

// What a sequence of writes asks back after its last report.
enum class ReadAfter { Nothing, Model, Everything };

// How to undo a write: the command that restores what the adapter held before, and the file where
// a second signal keeps the report of a write it stopped. Both empty when nothing was kept.
struct UndoOfWrite {
    QString command;
    QString reportFile;
};

// What a write is told about the adapter and the user.
struct WriteSettings {
    // The adapter's path as messages show it.
    QString shownPath;
    int replyTimeoutMs = SessionEnvironment::REPLY_TIMEOUT_MS;
    // Shows one line of progress in place of the one before; an empty text clears it. None: the
    // progress is not shown.
    std::function<void(const QString& text)> showProgress = {};
    // Whether the adapter has told its model since it was opened, asked when its answers do not
    // come; none: it has.
    std::function<bool()> modelReported = {};
};

class WriteJob : public AdapterJob {
    Q_OBJECT
public:
    WriteJob(AdapterLink& link, WriteSettings settings, QObject* parent = nullptr);
    ~WriteJob() override;

    // Starts the write; `reports` may be empty, for the reads alone.
    void start(const std::vector<PlannedReport>& reports, ReadAfter readAfter,
               const UndoOfWrite& undo = {});

    // What the state shared with the sequence's steps holds.
    struct Shared;

private:
    void showProgress(const QString& text);
    void clearProgress();
    void showReadProgress(SequenceId sequence, int step);
    void noteReadReturned(SequenceId sequence, int step, bool sent);
    bool isRead(SequenceId sequence, int step) const;
    void sequenceEnded();
    void checkAnswers();
    void answersLate();

    AdapterLink& link_;
    WriteSettings settings_;
    std::shared_ptr<Shared> shared_;
    std::size_t reportCount_ = 0;
    std::size_t readCount_ = 0;
    ReadAfter readAfter_ = ReadAfter::Nothing;
    SequenceId id_ = 0;
    bool progressShown_ = false;
    QTimer check_;
    QTimer deadline_;
};

// How an adapter that no longer answers was lost, `adapter` naming it ("the adapter at /dev/..."):
// "... was unplugged", or, when reading failed while it stayed plugged in, "reading from ...
// failed: Input/output error".
QString lostAdapterText(const HidDevice* device, const QString& adapter);

// Why an answer did not come from the adapter at `shownPath`: it is gone, or `what` went
// unanswered.
Problem noAnswerFrom(const AdapterLink& link, const QString& shownPath, const QString& what);
// What the oldest unanswered read of the link still waits for: "no left line, no model".
QString missingAnswers(AdapterLink& link, bool modelReported);
