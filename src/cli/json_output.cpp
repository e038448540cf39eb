/*
 * Turns line positions and other fields into JSON objects stamped with a format name and version,
 * and prints them.
 */
#include "json_output.h"

#include <QJsonDocument>

QJsonObject outputDocument(const char* name, QJsonObject fields) {
    // insert() replaces an existing key, so a "format" or "version" already in `fields` gives way
    // to these.
    fields.insert(QStringLiteral("format"), QStringLiteral("shifter-") + QLatin1String(name));
    fields.insert(QStringLiteral("version"), OUTPUT_VERSION);
    return fields;
}

QJsonObject linesJson(const LinePositions& lines) {
    QJsonObject object;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        object.insert(QLatin1String(definition.name), lines.*definition.member);
    return object;
}

void printJson(const QJsonObject& document, QTextStream& out) {
    out << QJsonDocument(document).toJson(QJsonDocument::Indented);
}
