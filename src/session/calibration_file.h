#pragma once
// The calibration file: a small JSON document with a format name and version, when and by which
// program it was saved, the adapter's identity, the shifter model and the six line values by
// name. Reading checks the whole document before anything is taken from it. GUI thread or any
// other; no shared state.
//
// A snapshot (what the adapter held before a command wrote to it) is a calibration file with one
// more field, "keptBefore": the command it was kept for. Its values are the adapter's own, as read
// back, so they are taken as they are: any value a line report carries (0..65535), in any order,
// and any model code; writing them back restores exactly what the adapter held, an uncalibrated
// adapter's 65535 included. A file without that field is checked as one made by hand.

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <cstdint>

#include "adapter/protocol.h"
#include "input_checks/result.h"
#include "shifter/line_positions.h"

inline constexpr const char* CALIBRATION_FORMAT = "shifter-calibration";
inline constexpr int CALIBRATION_VERSION = 1;

struct Calibration {
    LinePositions lines;
    // A code of SHIFTER_MODELS, saved by its name; or a code the adapter held that is no model,
    // saved as the number, which load leaves alone.
    std::uint8_t model = 0;
    protocol::AdapterIdentity adapter;
    QDateTime saved;          // UTC
    QString program;          // the program and its version, "shifterctl 0.1"
    QString keptBefore = {};  // a snapshot's command, "load"; empty for any other file
};

// The document, indented, with the time in ISO 8601 (UTC).
QByteArray calibrationJson(const Calibration& calibration);

// Takes a document only when every check passes: JSON, the format and a version this program
// reads, the known fields only, each of its type, the six lines and no other, each an integer
// within its bounds, and neighbours of each chain at least the coupling's gap apart (for a
// snapshot: each an integer a report carries). The problem names the offending field or line.
Result<Calibration> parseCalibration(const QByteArray& json);

// Reads and checks the file at `path`.
Result<Calibration> readCalibrationFile(const QString& path);
// Reads and checks what `source` holds (standard input), naming it `shownName` in messages.
Result<Calibration> readCalibration(QIODevice& source, const QString& shownName);
