#pragma once
// The one way a command writes to the adapter: what the adapter holds is kept first as a
// snapshot (snapshots.h), the reports go out as one sequence (AdapterSession::send), everything is
// read back, and each value is compared with what was written. Any step that fails says what
// happened and the command that restores what the adapter held before. GUI thread only.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "adapter_session.h"
#include "calibration_file.h"
#include "commands.h"
#include "write_plan.h"

// What the adapter holds, as a calibration file keeps it.
Calibration calibrationOf(const AdapterSession& session);

struct VerifiedWrite {
    QString command;  // the command that writes, which the snapshot's name carries: "load"
    std::vector<PlannedReport> reports;
    LinePositions lines;                // what the adapter must hold afterwards
    std::optional<std::uint8_t> model;  // the model it must hold; none when not written
};

// Writes and verifies on an adapter whose stored values the session has read.
ExitCode writeAndVerify(AdapterSession& session, const VerifiedWrite& write,
                        const Invocation& invocation, CliEnvironment& environment);
