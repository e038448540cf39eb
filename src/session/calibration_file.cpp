/*
 * Converts a Calibration to indented JSON and back. Both read functions cap the input at
 * MAX_FILE_SIZE and hand the bytes to parseRead, which puts the source's name before any parse
 * problem. parseCalibration passes one JsonChecker through a helper per field; a helper that finds
 * a bad value notes it there and still returns something, so the results count only once the final
 * ok() has passed. Whether "keptBefore" is present decides which rules the line values must meet.
 */
#include "calibration_file.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "input_checks/checked_json.h"
#include "input_checks/line_checks.h"
#include "input_checks/shown_text.h"
#include "shifter/shifter_models.h"

namespace {

// A calibration file is a few hundred bytes; anything far larger is not one.
constexpr qint64 MAX_FILE_SIZE = 64 * 1024;

// The writer and the reader share these names. A new top-level field must also join the known
// fields in parseCalibration, or files saved here would be refused on reading.
const QString FORMAT = QStringLiteral("format");
const QString VERSION_FIELD = QStringLiteral("version");
const QString SAVED = QStringLiteral("saved");
const QString PROGRAM = QStringLiteral("program");
const QString ADAPTER = QStringLiteral("adapter");
const QString DEVICE_CODE = QStringLiteral("deviceCode");
const QString FIRMWARE = QStringLiteral("firmware");
const QString MODEL = QStringLiteral("model");
const QString LINES = QStringLiteral("lines");
const QString KEPT_BEFORE = QStringLiteral("keptBefore");

// What a line report carries: a snapshot's values are checked against this alone.
constexpr long long LINE_VALUE_MAX = 65535;

QDateTime checkSaved(const QJsonObject& document, JsonChecker& check) {
    const std::optional<QString> text = check.string(document, SAVED, QStringLiteral("saved"));
    if (!text) return {};
    // A time with an offset is converted on return, so 12:00:00+02:00 becomes 10:00:00 UTC; one
    // without an offset is taken as local time.
    const QDateTime saved = QDateTime::fromString(*text, Qt::ISODate);
    if (!saved.isValid())
        check.fail(QStringLiteral("saved: %1 is not an ISO 8601 time").arg(quoted(*text)));
    return saved.toUTC();
}

protocol::AdapterIdentity checkAdapter(const QJsonObject& document, JsonChecker& check) {
    const std::optional<QJsonObject> adapter =
        check.object(document, ADAPTER, QStringLiteral("adapter"));
    if (!adapter) return {};
    check.onlyKnownFields(*adapter, {DEVICE_CODE, FIRMWARE}, QStringLiteral(" in \"adapter\""));
    protocol::AdapterIdentity identity;
    // Pairing each name with a member pointer puts both fields through the same range check.
    for (const auto& [key, field] :
         {std::pair{DEVICE_CODE, &protocol::AdapterIdentity::deviceCode},
          std::pair{FIRMWARE, &protocol::AdapterIdentity::firmwareVersion}}) {
        const QString what = QStringLiteral("adapter %1").arg(quoted(key));
        const std::optional<long long> value = check.integer(*adapter, key, what);
        // The range is checked before the cast, which would otherwise turn 256 into 0 unnoticed. A
        // field without a value leaves the member as it was.
        if (value && (*value < 0 || *value > 255))
            check.fail(QStringLiteral("%1: %2 is not a byte").arg(what).arg(*value));
        else if (value)
            identity.*field = static_cast<std::uint8_t>(*value);
    }
    return identity;
}

// A model is a name, or the code an adapter held that is no model (a fresh one holds 0).
std::uint8_t checkModel(const QJsonObject& document, JsonChecker& check) {
    // The JSON type picks the branch: a number is a raw code, and anything else, a missing field
    // included, goes to the string check below.
    if (document.value(MODEL).isDouble()) {
        const std::optional<long long> code =
            check.integer(document, MODEL, QStringLiteral("model"));
        if (code && (*code < 0 || *code > 255))
            check.fail(QStringLiteral("model code %1 is not a byte").arg(*code));
        // A code out of range is cut by this cast, but the failure noted above keeps it from
        // leaving parseCalibration.
        return code ? static_cast<std::uint8_t>(*code) : 0;
    }
    const std::optional<QString> name = check.string(document, MODEL, QStringLiteral("model"));
    if (!name) return 0;
    if (const ShifterModel* model = findShifterModel(name->toStdString())) return model->code;
    check.fail(QStringLiteral("model %1 is not one of G25, G27, G29").arg(quoted(*name)));
    return 0;
}

// A snapshot's line holds whatever the adapter held, as long as a report can carry it back.
Result<> checkSnapshotValue(const LineDefinition& line, long long value) {
    if (value >= 0 && value <= LINE_VALUE_MAX) return {};
    return Problem{QStringLiteral("line \"%1\": %2 is not a value the adapter can hold (0..%3)")
                       .arg(QLatin1String(line.name))
                       .arg(value)
                       .arg(LINE_VALUE_MAX)};
}

// Unknown names are looked for in the file's keys, then values are fetched by walking
// LINE_DEFINITIONS, so both an extra line and an absent one are noticed. Each definition's member
// pointer says where its value goes.
LinePositions checkLines(const QJsonObject& document, bool snapshot, JsonChecker& check) {
    const std::optional<QJsonObject> lines = check.object(document, LINES, QStringLiteral("lines"));
    if (!lines) return {};
    for (const QString& key : lines->keys())
        if (lineNamed(key.toStdString()) == nullptr)
            check.fail(QStringLiteral("unknown line %1").arg(quoted(key)));
    LinePositions positions;
    for (const LineDefinition& definition : LINE_DEFINITIONS) {
        const QString what = QStringLiteral("line %1").arg(quoted(QLatin1String(definition.name)));
        const std::optional<long long> value =
            check.integer(*lines, QLatin1String(definition.name), what);
        if (!value) continue;
        // Either check must keep the value within 16 bits for the cast below: a snapshot's upper
        // limit of 65535 just fits, while 65536 would wrap to 0.
        if (const Result<> bounds =
                snapshot ? checkSnapshotValue(definition, *value) : checkBounds(definition, *value);
            bounds)
            positions.*definition.member = static_cast<std::uint16_t>(*value);
        else
            check.fail(bounds.problem().text);
    }
    // Gaps compare lines with each other, so they are looked at only when nothing has failed so
    // far, in other fields too; a line that was skipped would give a misleading gap. Of several
    // gaps too small, the first is reported. A snapshot skips this, since its values may stand in
    // any order.
    if (check.ok() && !snapshot)
        if (const QStringList close = gapProblems(positions); !close.isEmpty())
            check.fail(close.front());
    return positions;
}

}  // namespace

QByteArray calibrationJson(const Calibration& calibration) {
    QJsonObject lines;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        lines.insert(QLatin1String(definition.name), calibration.lines.*definition.member);
    const ShifterModel* model = findShifterModel(calibration.model);
    // Qt::ISODate carries whole seconds, so a time saved at 10:15:30.250 reads back as 10:15:30.
    // The model is written as a string or a number, and checkModel tells the two apart by that
    // type alone.
    QJsonObject document{
        {FORMAT, QLatin1String(CALIBRATION_FORMAT)},
        {VERSION_FIELD, CALIBRATION_VERSION},
        {SAVED, calibration.saved.toUTC().toString(Qt::ISODate)},
        {PROGRAM, calibration.program},
        {ADAPTER, QJsonObject{{DEVICE_CODE, calibration.adapter.deviceCode},
                              {FIRMWARE, calibration.adapter.firmwareVersion}}},
        {MODEL, model ? QJsonValue(QLatin1String(model->name)) : QJsonValue(calibration.model)},
        {LINES, lines},
    };
    // Left out when empty because the field's mere presence makes parseCalibration treat the file
    // as a snapshot, and an empty command is refused there.
    if (!calibration.keptBefore.isEmpty()) document.insert(KEPT_BEFORE, calibration.keptBefore);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

Result<Calibration> parseCalibration(const QByteArray& json) {
    // Text that is no JSON object ends the parse here, as there are no fields to look at. The root
    // below refers into this result, which must therefore stay alive until the end.
    const Result<QJsonObject> document = parseJsonObject(json);
    if (!document) return document.problem();
    const QJsonObject& root = *document;

    // From here on a failed check doesn't stop the ones after it; the verdict is taken once, at
    // the end.
    JsonChecker check;
    check.formatAndVersion(root, CALIBRATION_FORMAT, QStringLiteral("a shifter calibration"),
                           CALIBRATION_VERSION);
    check.onlyKnownFields(
        root, {FORMAT, VERSION_FIELD, SAVED, PROGRAM, ADAPTER, MODEL, LINES, KEPT_BEFORE}, {});
    Calibration calibration;
    calibration.saved = checkSaved(root, check);
    calibration.program =
        check.string(root, PROGRAM, QStringLiteral("program")).value_or(QString());
    calibration.adapter = checkAdapter(root, check);
    calibration.model = checkModel(root, check);
    if (root.contains(KEPT_BEFORE)) {
        calibration.keptBefore =
            check.string(root, KEPT_BEFORE, QStringLiteral("keptBefore")).value_or(QString());
        // A value of the wrong type also arrives here as an empty string, so ok() is asked first
        // to keep that earlier problem from being followed by a misleading one.
        if (check.ok() && calibration.keptBefore.isEmpty())
            check.fail(QStringLiteral("keptBefore: names no command"));
    }
    // Presence of the field, not its content, selects the snapshot rules.
    calibration.lines = checkLines(root, root.contains(KEPT_BEFORE), check);
    if (!check.ok()) return Problem{check.problem()};
    return calibration;
}

namespace {

// A read problem is passed on unchanged, while a parse problem knows only the field and gets the
// name in front, as in "my.json: keptBefore: names no command".
Result<Calibration> parseRead(const Result<QByteArray>& read, const QString& shownName) {
    if (!read) return read.problem();
    Result<Calibration> parsed = parseCalibration(*read);
    if (!parsed) return Problem{shownName + QStringLiteral(": ") + parsed.problem().text};
    return parsed;
}

const QString WHAT = QStringLiteral("a calibration file");

}  // namespace

Result<Calibration> readCalibrationFile(const QString& path) {
    // The file is opened by the raw path; only the name for messages goes through printable().
    return parseRead(readBoundedFile(path, MAX_FILE_SIZE, WHAT), printable(path));
}

// shownName goes into messages exactly as given, without printable().
Result<Calibration> readCalibration(QIODevice& source, const QString& shownName) {
    return parseRead(readBounded(source, shownName, MAX_FILE_SIZE, WHAT), shownName);
}
