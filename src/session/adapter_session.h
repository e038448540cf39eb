#pragma once
// One connection to one adapter for a command, over the same adapter link as the window and in the
// window's order: the identity request and the
// read-back go out when the adapter opens (once: the window reads again on the identity reply,
// which a session that waits for the answers does not need), and maintenance mode is kept alive
// every 5 s while the session is open. Waiting for the adapter
// runs the event loop, bounded by the environment's reply time-out; nothing sleeps. A write is a
// job (write_job.h), the same one the window runs on its own link; the session waits for its
// end. Each step returns a result; the caller says what the user sees. GUI thread only.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "adapter/adapter_link.h"
#include "adapter/status_display.h"
#include "adapter_list.h"
#include "input_checks/result.h"
#include "session_environment.h"
#include "shifter/line_positions.h"
#include "watched_hid_access.h"
#include "write_job.h"
#include "write_plan.h"

// What the adapter reported it stores.
struct AdapterValues {
    LinePositions lines;
    std::optional<std::uint8_t> model;
};

// "G27", or for a code that is no model "unknown (code 0)"; "unknown" without a code.
QString modelName(std::optional<std::uint8_t> code);

class AdapterSession {
public:
    explicit AdapterSession(SessionEnvironment& environment);
    // Closes the adapter if the caller has not.
    ~AdapterSession();
    AdapterSession(const AdapterSession&) = delete;
    AdapterSession& operator=(const AdapterSession&) = delete;

    // Chooses the adapter (the one requested, or the only one), opens it and waits for its
    // identity reply; from then on the keep-alive runs.
    Result<> open(const AdapterRequest& request);
    // Waits until the read-backs that the connection started have been answered; values() then
    // holds what the adapter stores.
    Result<> awaitStoredValues();
    // Sends the reports as one sequence, the report gap before each, followed by the reads that
    // `readAfter` asks for, and waits until those are answered. A write that stops part-way (a
    // send fails, the adapter goes, a second signal) is reported with what reached the adapter
    // and the way to undo it; a first signal lets the sequence and its reads finish
    // (interruption.h).
    Result<> send(const std::vector<PlannedReport>& reports, ReadAfter readAfter,
                  const UndoOfWrite& undo = {});
    // Runs the event loop until the job, started by the caller, has ended; its result.
    Result<> await(const AdapterJob& job);
    // What a write on this session's link is told.
    WriteSettings writeSettings();

    const protocol::AdapterIdentity& identity() const { return identity_; }
    AdapterValues values() const;
    const std::string& path() const { return path_; }
    AdapterLink& link() { return link_; }

    // Closes the adapter, its reader first. A caller closes once it has heard what it waited
    // for, when its own reports have gone out; reports of the link that are still waiting for
    // their gap are dropped. Safe to call again.
    void close();

private:
    // The status line of a command: it keeps the connection's explanation of a failed open.
    class ExplainingStatus : public SilentStatusDisplay {
    public:
        void setExplanation(const std::string& text) override { explanation_ = text; }
        const std::string& explanation() const { return explanation_; }

    private:
        std::string explanation_;
    };

    // Runs the event loop until `done` holds or `timeoutMs` has passed (none: no limit); whether
    // it holds.
    bool waitUntil(const std::function<bool()>& done, std::optional<int> timeoutMs);
    // Why an answer did not come: the adapter is gone, or `what` went unanswered.
    Problem noAnswer(const QString& what) const;
    QString shownPath() const;
    // One line of progress, shown in place when the environment shows it.
    void showProgress(const QString& text);
    void clearProgress();

    SessionEnvironment& environment_;
    WatchedHidAccess hid_;
    ExplainingStatus statusLine_;
    AdapterLink link_;
    std::string path_;
    bool identified_ = false;
    bool progressShown_ = false;
    protocol::AdapterIdentity identity_;
    std::optional<std::uint8_t> model_;
};
