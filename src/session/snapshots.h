#pragma once
// The values the adapter held before a session wrote to it, kept as calibration files (the
// format of save) in the state folder, $XDG_STATE_HOME/shifter-calibration (by default
// ~/.local/state/shifter-calibration), so that a write that stops part-way can be undone with
// one load. The last SNAPSHOTS_KEPT are kept; older ones are removed when a new one is made.
// Files are named by the time (UTC) and the command: 20240501T120000.123Z-before-load.json.
// A write that stops part-way keeps its report beside its snapshot, in
// 20240501T120000.123Z-before-load-report.txt, so that it is there when standard error was
// closed; it goes when its snapshot goes. GUI thread only.

#include <QString>

#include "calibration_file.h"
#include "input_checks/result.h"

inline constexpr int SNAPSHOTS_KEPT = 10;

// The folder: `stateFolder` when given (tests), else the one of the environment.
QString snapshotFolder(const QString& stateFolder);

// Keeps `before` as the snapshot of `command` ("load", "set") and removes the oldest beyond
// SNAPSHOTS_KEPT. The snapshot's path.
Result<QString> keepSnapshot(Calibration before, const QString& command,
                             const QString& stateFolder);

// Where the report of the write that `snapshotPath` was kept for goes.
QString reportFileOf(const QString& snapshotPath);
// Keeps `report` there.
Result<> keepWriteReport(const QString& snapshotPath, const QString& report);
