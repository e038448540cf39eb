/*
 * Helpers that the commands share for opening an adapter, reading from standard input and shaping
 * results as text or JSON. Failures come back as a Result for the caller to print and turn into an
 * exit code. The successful write is reported by printWritten, as one sentence or one JSON
 * document.
 */
#include "command_output.h"

#include "cli/json_output.h"
#include "shifter/shifter_models.h"

QString durationText(std::chrono::milliseconds time) {
    // The default format drops trailing zeros and keeps six significant digits: 1500 ms gives
    // "1.5", 2000 ms gives "2".
    return QString::number(static_cast<double>(time.count()) / 1000.0);
}

Result<QIODevice*> standardInputFile(const CliEnvironment& environment) {
    if (environment.in == nullptr)
        return Problem{QStringLiteral("standard input is closed"), Failure::BadInput};
    return environment.in;
}

Result<> openAndRead(AdapterSession& session, const Invocation& invocation) {
    // Stored values are awaited only on an opened session; a failed opening is returned as it is.
    if (Result<> opened = session.open(invocation.adapter()); !opened) return opened;
    return session.awaitStoredValues();
}

std::vector<QStringList> lineFields(const LinePositions& lines) {
    std::vector<QStringList> fields;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        fields.push_back(
            {QLatin1String(definition.name), QString::number(lines.*definition.member)});
    return fields;
}

QJsonObject modelJson(std::optional<std::uint8_t> code) {
    const ShifterModel* model = code ? findShifterModel(*code) : nullptr;
    // A code without a known model keeps its number beside "unknown"; no code at all gives null.
    return {
        {QStringLiteral("model"), model ? QLatin1String(model->name) : QLatin1String("unknown")},
        {QStringLiteral("modelCode"), code ? QJsonValue(*code) : QJsonValue()}};
}

void printWritten(const Invocation& invocation, const AdapterSession& session,
                  const QString& command, const QJsonObject& wrote, bool verified,
                  const QString& done, QTextStream& out) {
    if (!invocation.json) {
        out << done << '\n';
        return;
    }
    printJson(outputDocument("write",
                             {{QStringLiteral("command"), command},
                              {QStringLiteral("adapter"), QString::fromStdString(session.path())},
                              {QStringLiteral("wrote"), wrote},
                              {QStringLiteral("verified"), verified}}),
              out);
}
