#pragma once
// shifterctl's JSON output: every document names its format ("shifter-read") and version, as the
// calibration file does, so that a script can tell what it reads. The formats, one per kind of
// output: shifter-list, shifter-info, shifter-read, shifter-monitor (one document per line),
// shifter-write (what set, load, model and autocal wrote and whether it was verified),
// shifter-calibrate-result, shifter-doctor, and shifter-messages (what a command said on
// standard error). Pure functions; any thread.

#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include "shifter/line_positions.h"

inline constexpr int OUTPUT_VERSION = 1;

// {"format": "shifter-NAME", "version": 1} with the fields of `fields`.
QJsonObject outputDocument(const char* name, QJsonObject fields);

// The six lines by name.
QJsonObject linesJson(const LinePositions& lines);

// Indented, as one document.
void printJson(const QJsonObject& document, QTextStream& out);
