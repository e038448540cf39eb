#pragma once
// The recording of a guided calibration: the shifter model and the samples taken in each held
// position, kept so that a calibration can be reviewed, shared and computed again. A small JSON
// document; reading checks the whole of it before anything is taken. Pure functions and one
// bounded file read; any thread.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>

#include "held_positions.h"
#include "input_checks/result.h"

inline constexpr const char* RECORDING_FORMAT = "shifter-recording";
inline constexpr int RECORDING_VERSION = 1;

// The most samples a position may hold: ten seconds of reports at a thousand a second, far more
// than a guided calibration takes.
inline constexpr std::size_t MAX_RECORDED_SAMPLES = 10000;

struct Recording {
    std::uint8_t model = 0;  // a code of SHIFTER_MODELS
    PositionSamples samples;
};

// The document, indented, with each position's samples on one line; positions without samples
// are left out.
QByteArray recordingJson(const Recording& recording);

// Takes a document only when every check passes: JSON, the format and a version this program
// reads, the known fields only, a model by name, positions by their keys (the sequential ones
// only for a model with sequential lines), each a list of at most MAX_RECORDED_SAMPLES samples,
// each a pair of integers within 0..1023.
Result<Recording> parseRecording(const QByteArray& json);

// Reads and checks the file at `path`.
Result<Recording> readRecordingFile(const QString& path);
// Reads and checks what `source` holds (standard input), naming it `shownName` in messages.
Result<Recording> readRecording(QIODevice& source, const QString& shownName);
