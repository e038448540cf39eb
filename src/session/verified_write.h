#pragma once
// The write transaction: what the adapter holds is kept first as a snapshot file, the reports go
// out, everything is read back and compared with what was written. A step that fails says what
// happened and the command that restores what the adapter held before, and keeps that report
// beside the snapshot. It runs as a job over an open adapter link (adapter_job.h): shifterctl
// waits for it in its session, the window lets it run on its own link. GUI thread only.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "adapter_job.h"
#include "adapter_list.h"
#include "adapter_session.h"
#include "calibration_file.h"
#include "input_checks/result.h"
#include "write_job.h"
#include "write_plan.h"

// What the adapter holds, as a calibration file keeps it.
Calibration calibrationOf(const AdapterSession& session, const QString& program);
// The same from what the adapter last reported on `link`, with its identity.
Calibration calibrationOf(const AdapterLink& link, const protocol::AdapterIdentity& identity,
                          const QString& program);

struct VerifiedWrite {
    QString command;  // the command that writes, which the snapshot's name carries: "load"
    std::vector<PlannedReport> reports;
    LinePositions lines;                // what the adapter must hold afterwards
    std::optional<std::uint8_t> model;  // the model it must hold; none when not written
};

// What loading a calibration file writes: the model (for a snapshot, whatever code the adapter
// held; for another file, only a code that is a model), then every line.
VerifiedWrite loadingOf(const Calibration& calibration);

// What writing suggested lines writes: every line report. The lines are checked as every write's
// are; the problem lists what is wrong and ends "nothing was written".
Result<VerifiedWrite> writingOfLines(const QString& command, const LinePositions& lines);

// Where the way back is kept, and how it names the adapter.
struct WayBackSettings {
    // The adapter as the user named it, which the way back names the same way.
    AdapterRequest adapter;
    // The program and its version, as the snapshot names it: "shifterctl 0.1".
    QString program;
    // Where snapshots go; empty: the state folder of the environment (snapshots.h).
    QString stateFolder;
};

class VerifiedWriteJob : public AdapterJob {
    Q_OBJECT
public:
    VerifiedWriteJob(AdapterLink& link, WriteSettings write, WayBackSettings wayBack,
                     QObject* parent = nullptr);
    ~VerifiedWriteJob() override;

    // Writes and verifies on an adapter that holds `before`, just read.
    void start(const VerifiedWrite& write, const Calibration& before);
    // Reads back what the adapter holds first, then writes and verifies as start() does.
    // `identity`: the adapter's, which the snapshot keeps.
    void startAfterReading(const VerifiedWrite& write, const protocol::AdapterIdentity& identity);

    // The snapshot of what the adapter held before; empty until it has been kept.
    const QString& snapshot() const { return snapshot_; }

private:
    void readDone(const JobResult& read);
    void written(const JobResult& sent);
    // Ends with `problem`, kept beside the snapshot.
    void failKept(Problem problem);

    AdapterLink& link_;
    WriteSettings writeSettings_;
    WayBackSettings wayBackSettings_;
    VerifiedWrite write_;
    protocol::AdapterIdentity identity_;
    QString snapshot_;
    QString wayBack_;
    // The read of what the adapter holds, when it comes first, and the write.
    std::unique_ptr<WriteJob> reading_;
    std::unique_ptr<WriteJob> writing_;
};

// Writes and verifies on an adapter whose stored values the session has read, waiting for the end.
// `adapter` is the adapter as the user named it.
Result<> writeAndVerify(AdapterSession& session, const VerifiedWrite& write,
                        const AdapterRequest& adapter, const SessionEnvironment& environment);
