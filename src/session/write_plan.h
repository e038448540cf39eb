#pragma once
// The reports that write a calibration to the adapter: the line reports of the table that the
// window's write-back also reads (line_reports.h), the model write and the automatic-calibration
// write, each with a description for the user. Pure functions; any thread.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

#include "adapter/protocol.h"
#include "shifter/line_positions.h"

struct PlannedReport {
    protocol::OutputReport bytes;
    QString description;  // what it writes, "gear-up 700, gear-down 300"
};

// The line reports, in the order they are sent, that carry at least one of `lineNames`, each
// with the values of `lines` (a report also carries its other line, at its value in `lines`).
std::vector<PlannedReport> lineReports(const LinePositions& lines, const QStringList& lineNames);
// Every line report.
std::vector<PlannedReport> allLineReports(const LinePositions& lines);

PlannedReport modelReport(std::uint8_t model);
PlannedReport autoCalibrationReport();

// "0 10 2 188 1 44": a report's bytes in decimal, the report-id byte first.
QString bytesText(std::span<const std::uint8_t> report);
