/*
 * Turns line positions and settings into the reports to send, each paired with a description that
 * progress and failure messages can show. Line writes come from the LINE_REPORTS table, in its
 * order, filtered by line name.
 */
#include "write_plan.h"

#include <array>

#include "adapter/line_reports.h"
#include "shifter/shifter_models.h"

using namespace protocol;

namespace {

// The description lists each carried line with its value, in the form "name 10, name 20".
PlannedReport planned(const LineReport& report, const LinePositions& lines) {
    QStringList values;
    for (const Line line : report.carried())
        values
            << QStringLiteral("%1 %2").arg(QLatin1String(definitionOf(line).name)).arg(lines[line]);
    return {lineWrite(report, lines), values.join(QStringLiteral(", "))};
}

bool carriesAny(const LineReport& report, const QStringList& lineNames) {
    for (const Line line : report.carried())
        if (lineNames.contains(QLatin1String(definitionOf(line).name))) return true;
    return false;
}

}  // namespace

// A report goes out whole: naming one of its lines also writes the others it carries, so `lines`
// must hold the wanted values for those as well.
std::vector<PlannedReport> lineReports(const LinePositions& lines, const QStringList& lineNames) {
    std::vector<PlannedReport> reports;
    for (const LineReport& report : LINE_REPORTS)
        if (carriesAny(report, lineNames)) reports.push_back(planned(report, lines));
    return reports;
}

std::vector<PlannedReport> allLineReports(const LinePositions& lines) {
    QStringList every;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        every << QLatin1String(definition.name);
    return lineReports(lines, every);
}

PlannedReport modelReport(std::uint8_t model) {
    // An unknown code is still written; only its description changes, from the name to the number.
    const ShifterModel* known = findShifterModel(model);
    return {writeSetting(SETTING_SHIFTER_MODEL, model),
            known ? QStringLiteral("model %1").arg(QLatin1String(known->name))
                  : QStringLiteral("model code %1").arg(model)};
}

PlannedReport autoCalibrationReport() {
    return {writeSetting(SETTING_AUTO_CALIBRATION, 1), QStringLiteral("automatic calibration on")};
}

// Bytes are shown in decimal: 0x05 and 0xFF give "5 255".
QString bytesText(std::span<const std::uint8_t> report) {
    QStringList bytes;
    for (const std::uint8_t byte : report) bytes << QString::number(byte);
    return bytes.join(u' ');
}
