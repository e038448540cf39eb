#pragma once
// The window's guided calibration, without its widgets: it asks for each position of the
// adapter's model in turn and takes the samples as shifterctl calibrate does
// (session/held_position_capture.h), works out the suggestion (guided/suggestion.h), and writes it
// through the same transaction as shifterctl (session/verified_write.h), reading back first what
// the adapter holds, which the snapshot keeps. A failed write can be undone by loading that
// snapshot. A recording can stand in for the capture. It runs on the window's own adapter link
// and never waits: every step is a job or a capture that the event loop runs. The panel
// (guided_panel.h) shows what it says and calls what the user asks. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "adapter/adapter_link.h"
#include "guided/held_positions.h"
#include "guided/recording.h"
#include "guided/settling.h"
#include "guided/suggestion.h"
#include "session/held_position_capture.h"
#include "session/session_environment.h"
#include "session/verified_write.h"

struct GuidedSettings {
    SettlingRule settling = {};
    // How long the adapter may send no position report before the capture gives up.
    int silenceLimitMs = SessionEnvironment::REPLY_TIMEOUT_MS;
    // The program's name in the snapshots, and where they go.
    WayBackSettings wayBack = {};
};

class GuidedCalibration : public QObject {
    Q_OBJECT
public:
    enum class Stage {
        Closed,       // not running
        Capturing,    // a position is asked for
        Stopped,      // the capture could not start or go on; trouble() says why
        Suggested,    // the suggestion (or its refusal) is shown
        Writing,      // the suggestion, or the snapshot, goes to the adapter
        Written,      // and was verified
        WriteFailed,  // writeProblem() says how far it got
    };
    // Why the capture stopped, or why the suggestion cannot be written.
    enum class Trouble {
        None,
        NotConnected,
        NoModel,
        Unplugged,
        NoReports,
        NeverLeft,
        TimedOut,
        OtherModel,
    };

    GuidedCalibration(AdapterLink& link, GuidedSettings settings, QObject* parent = nullptr);
    ~GuidedCalibration() override;

    // For tests: short settling rules, and a state folder of their own.
    void setSettings(const GuidedSettings& settings) { settings_ = settings; }
    const GuidedSettings& settings() const { return settings_; }

    // Asks for the first position of the adapter's model, forgetting any samples before.
    void start();
    // The shifter has no such position: the next one is asked for.
    void skip();
    // The stick is where it is asked to be, although it has not left the previous position.
    void confirmItIsThere();
    // Ends the flow, writing nothing. Refused while a write runs: it completes or is reported.
    void cancel();
    // Shows the suggestion for a recording made before, here or by shifterctl.
    void review(const Recording& recording);
    // Writes the suggestion, when whole and the adapter is there with the recording's model.
    void apply();
    // Loads the snapshot kept before the last write, after a failed one.
    void restorePrevious();

    Stage stage() const { return stage_; }
    Trouble trouble() const { return trouble_; }
    // The positions asked for, and the one asked now (or, once stopped, the one that was).
    const std::vector<const HeldPositionDefinition*>& asked() const { return asked_; }
    std::size_t askedIndex() const { return askedIndex_; }
    // The position taken last, which the stick must leave first.
    std::optional<HeldPosition> previousPosition() const;
    SettlingWatch::Phase phase() const;
    // The samples taken or reviewed, with their model.
    const Recording& recording() const { return recording_; }
    // Once Suggested.
    const Suggestion& suggestion() const { return suggestion_; }
    // Why the shown suggestion cannot be written even though it is whole: no adapter, or one of
    // another model than the recording's.
    Trouble writeTrouble() const;
    bool canApply() const;
    // The adapter's model code, as it last reported it.
    std::uint8_t adapterModel() const { return link_.state().modelCode; }
    // The last write's problem, in the transaction's words, and whether that write was a restore.
    const QString& writeProblem() const { return writeProblem_; }
    bool restoring() const { return restoring_; }
    // Whether a snapshot of what the adapter held before the last write was kept.
    bool canRestore() const;

signals:
    // The stage, the trouble or the position asked for changed.
    void changed();
    void positionAsked(HeldPosition position);
    void stickReported(HeldSample sample, SettlingWatch::Phase phase);
    // A position was taken, its samples in recording(), or skipped.
    void positionTaken(HeldPosition position);
    void positionSkipped(HeldPosition position);
    // No position is asked for any more.
    void captureEnded();

private:
    void askNext();
    void positionEnded(HeldPositionCapture::End how);
    void dropCapture();
    void stopWith(Trouble trouble);
    void suggest();
    void write(const VerifiedWrite& write, bool restoring);
    void writeEnded(const JobResult& result);
    void enter(Stage stage);
    WriteSettings writeSettings() const;

    AdapterLink& link_;
    GuidedSettings settings_;
    Stage stage_ = Stage::Closed;
    Trouble trouble_ = Trouble::None;
    std::vector<const HeldPositionDefinition*> asked_;
    std::size_t askedIndex_ = 0;
    std::optional<HeldPosition> previous_;
    QPointer<HeldPositionCapture> capture_;
    Recording recording_;
    Suggestion suggestion_;
    protocol::AdapterIdentity identity_;
    QPointer<VerifiedWriteJob> job_;
    QString snapshot_;
    QString writeProblem_;
    bool restoring_ = false;
};
