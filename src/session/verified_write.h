#pragma once
// The write transaction: what the adapter holds is kept first as a snapshot file, the reports go
// out, everything is read back and compared with what was written. A step that fails says what
// happened and the command that restores what the adapter held before. GUI thread only.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "adapter_session.h"
#include "calibration_file.h"
#include "input_checks/result.h"
#include "write_plan.h"

// What the adapter holds, as a calibration file keeps it.
Calibration calibrationOf(const AdapterSession& session, const QString& program);

struct VerifiedWrite {
    QString command;  // the command that writes, which the snapshot's name carries: "load"
    std::vector<PlannedReport> reports;
    LinePositions lines;                // what the adapter must hold afterwards
    std::optional<std::uint8_t> model;  // the model it must hold; none when not written
};

// Writes and verifies on an adapter whose stored values the session has read. `adapter` is the
// adapter as the user named it, which the way back names the same way.
Result<> writeAndVerify(AdapterSession& session, const VerifiedWrite& write,
                        const AdapterRequest& adapter, const SessionEnvironment& environment);
