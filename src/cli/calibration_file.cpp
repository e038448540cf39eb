/*
 * Turns a calibration into JSON text and back, refusing a document with a message about the first
 * problem found. Reading takes a bounded number of bytes from the file, parses them, looks for
 * repeated keys in the raw text, then checks the fields one after another. Those checks share one
 * Checker: each returns a usable placeholder after a failure, and the placeholders are dropped
 * because the result is handed out only if the Checker is still ok at the end. A result thus holds
 * either a calibration or a problem text.
 */
#include "calibration_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <cmath>
#include <cstring>

#include "line_checks.h"
#include "shifter/shifter_models.h"
#include "shown_text.h"

namespace {

// A calibration file is a few hundred bytes; anything far larger is not one.
constexpr qint64 MAX_FILE_SIZE = 64 * 1024;

// The writer and the reader share these keys. Changing one makes files saved earlier fail, since
// the old key is then an unknown field and the new one is missing.
const QString FORMAT = QStringLiteral("format");
const QString VERSION = QStringLiteral("version");
const QString SAVED = QStringLiteral("saved");
const QString PROGRAM = QStringLiteral("program");
const QString ADAPTER = QStringLiteral("adapter");
const QString DEVICE_CODE = QStringLiteral("deviceCode");
const QString FIRMWARE = QStringLiteral("firmware");
const QString MODEL = QStringLiteral("model");
const QString LINES = QStringLiteral("lines");

// The value as a whole number, if it is one.
std::optional<long long> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles. Up to 1e15 a double holds every whole number exactly and the
    // cast to long long cannot overflow. So 512.0 gives 512, while 512.5 and 1e16 give none.
    if (std::trunc(number) != number || std::fabs(number) > 1e15) return std::nullopt;
    return static_cast<long long>(number);
}

QString describe(const QJsonValue& value) {
    if (value.isString()) return quoted(value.toString());
    // 17 significant digits are enough to tell any two doubles apart, so a value just off a whole
    // number is not shown as that whole number.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull()) return QStringLiteral("null");
    return value.isArray() ? QStringLiteral("a list") : QStringLiteral("an object");
}

// Collects the first problem; every check after it is skipped.
class Checker {
public:
    // An empty problem text is what marks success, so a message given to fail() must never be
    // empty.
    bool ok() const { return problem_.isEmpty(); }
    const QString& problem() const { return problem_; }
    void fail(const QString& problem) {
        if (ok()) problem_ = problem;
    }

    // The text in "in" is appended straight after the key, so it brings its own leading space, or
    // is empty for the top level. Further unknown keys change nothing, because fail() keeps the
    // first message.
    void onlyKnownFields(const QJsonObject& object, const QStringList& known, const QString& in) {
        for (const QString& key : object.keys())
            if (!known.contains(key))
                fail(QStringLiteral("unknown field %1%2").arg(quoted(key), in));
    }

    std::optional<long long> integer(const QJsonObject& object, const QString& key,
                                     const QString& what) {
        if (!ok()) return std::nullopt;
        // A missing key is told apart from a wrong type here, because value() returns an undefined
        // value for it, which would otherwise be reported as not an integer.
        if (!object.contains(key)) {
            fail(QStringLiteral("missing %1").arg(what));
            return std::nullopt;
        }
        const std::optional<long long> number = wholeNumber(object.value(key));
        if (!number)
            fail(QStringLiteral("%1: %2 is not an integer").arg(what, describe(object.value(key))));
        return number;
    }

    std::optional<QString> string(const QJsonObject& object, const QString& key,
                                  const QString& what) {
        if (!ok()) return std::nullopt;
        // value() gives an undefined value for a missing key, so this one test catches both cases
        // and contains() picks the message.
        if (!object.value(key).isString()) {
            fail(object.contains(key)
                     ? QStringLiteral("%1: %2 is not a text").arg(what, describe(object.value(key)))
                     : QStringLiteral("missing %1").arg(what));
            return std::nullopt;
        }
        return object.value(key).toString();
    }

    std::optional<QJsonObject> object(const QJsonObject& parent, const QString& key,
                                      const QString& what) {
        if (!ok()) return std::nullopt;
        if (!parent.value(key).isObject()) {
            fail(parent.contains(key) ? QStringLiteral("%1: %2 is not an object")
                                            .arg(what, describe(parent.value(key)))
                                      : QStringLiteral("missing %1").arg(what));
            return std::nullopt;
        }
        return parent.value(key).toObject();
    }

private:
    QString problem_;
};

// Runs before the other checks, so that a file from a newer version is reported as such and not
// for a field this version does not know. With a wrong format, integer() returns none and the
// version is not judged at all.
void checkFormatAndVersion(const QJsonObject& document, Checker& check) {
    const std::optional<QString> format = check.string(document, FORMAT, QStringLiteral("format"));
    if (format && *format != QLatin1String(CALIBRATION_FORMAT))
        check.fail(QStringLiteral("format %1 is not a shifter calibration (%2)")
                       .arg(quoted(*format), quoted(QLatin1String(CALIBRATION_FORMAT))));
    const std::optional<long long> version =
        check.integer(document, VERSION, QStringLiteral("version"));
    if (version && *version > CALIBRATION_VERSION)
        check.fail(QStringLiteral("version %1 is newer than this program reads (%2)")
                       .arg(*version)
                       .arg(CALIBRATION_VERSION));
    else if (version && *version < 1)
        check.fail(QStringLiteral("version %1 does not exist").arg(*version));
}

QDateTime checkSaved(const QJsonObject& document, Checker& check) {
    const std::optional<QString> text = check.string(document, SAVED, QStringLiteral("saved"));
    if (!text) return {};
    // A time with an offset or a "Z" is taken as given, and one without is read as local time. The
    // result is turned into UTC, the form calibrationJson() writes.
    const QDateTime saved = QDateTime::fromString(*text, Qt::ISODate);
    if (!saved.isValid())
        check.fail(QStringLiteral("saved: %1 is not an ISO 8601 time").arg(quoted(*text)));
    return saved.toUTC();
}

protocol::AdapterIdentity checkAdapter(const QJsonObject& document, Checker& check) {
    const std::optional<QJsonObject> adapter =
        check.object(document, ADAPTER, QStringLiteral("adapter"));
    if (!adapter) return {};
    check.onlyKnownFields(*adapter, {DEVICE_CODE, FIRMWARE}, QStringLiteral(" in \"adapter\""));
    protocol::AdapterIdentity identity;
    // Pairs each key with the member it fills, so both fields pass through the same checks.
    for (const auto& [key, field] :
         {std::pair{DEVICE_CODE, &protocol::AdapterIdentity::deviceCode},
          std::pair{FIRMWARE, &protocol::AdapterIdentity::firmwareVersion}}) {
        const QString what = QStringLiteral("adapter %1").arg(quoted(key));
        const std::optional<long long> value = check.integer(*adapter, key, what);
        // The range is checked before the narrowing cast, which would turn 300 into 44 without a
        // word.
        if (value && (*value < 0 || *value > 255))
            check.fail(QStringLiteral("%1: %2 is not a byte").arg(what).arg(*value));
        else if (value)
            identity.*field = static_cast<std::uint8_t>(*value);
    }
    return identity;
}

// A model is a name, or the code an adapter held that is no model (a fresh one holds 0).
std::uint8_t checkModel(const QJsonObject& document, Checker& check) {
    // Any number takes this branch, so 1.5 is reported as not an integer. A missing model falls
    // through to string(), which reports it as missing. The 0 returned after a failure is only a
    // placeholder, although 0 is also a code that a file may hold.
    if (document.value(MODEL).isDouble()) {
        const std::optional<long long> code =
            check.integer(document, MODEL, QStringLiteral("model"));
        if (code && (*code < 0 || *code > 255))
            check.fail(QStringLiteral("model code %1 is not a byte").arg(*code));
        return code ? static_cast<std::uint8_t>(*code) : 0;
    }
    const std::optional<QString> name = check.string(document, MODEL, QStringLiteral("model"));
    if (!name) return 0;
    if (const ShifterModel* model = findShifterModel(name->toStdString())) return model->code;
    check.fail(QStringLiteral("model %1 is not one of G25, G27, G29").arg(quoted(*name)));
    return 0;
}

LinePositions checkLines(const QJsonObject& document, Checker& check) {
    const std::optional<QJsonObject> lines = check.object(document, LINES, QStringLiteral("lines"));
    if (!lines) return {};
    for (const QString& key : lines->keys())
        if (findLine(key.toStdString()) == nullptr)
            check.fail(QStringLiteral("unknown line %1").arg(quoted(key)));
    LinePositions positions;
    // Goes through the definitions and not the keys of the file, so that a line the file leaves
    // out is reported as missing. The loop above covers the opposite case, a key that is no line.
    for (const LineDefinition& definition : LINE_DEFINITIONS) {
        const QString what = QStringLiteral("line %1").arg(quoted(QLatin1String(definition.name)));
        const std::optional<long long> value =
            check.integer(*lines, QLatin1String(definition.name), what);
        if (!value) continue;
        const QString outside = boundsProblem(definition, *value);
        if (outside.isEmpty())
            positions.*definition.member = static_cast<std::uint16_t>(*value);
        else
            check.fail(outside);
    }
    // The gaps compare lines with one another, so they are checked only when every line was read.
    // A line that failed is still unset in positions and would give a misleading gap problem.
    if (check.ok())
        if (const QStringList close = gapProblems(positions); !close.isEmpty())
            check.fail(close.front());
    return positions;
}

// JSON readers disagree on which of two equal keys in an object wins, so a document that gives
// a key twice is refused. Runs over a document that the JSON parser has taken, so it follows the
// structure without checking the syntax; every step stops at the end of the text all the same.
class DuplicateKeyFinder {
public:
    // Keeps only a reference, so the bytes must outlive the finder.
    explicit DuplicateKeyFinder(const QByteArray& json) : json_(json) {}

    // The first key given twice, with the object it is in; none when every key is given once.
    std::optional<QString> find() {
        value({});
        return duplicate_;
    }

private:
    // Past the end this gives '\0', which matches none of the structural characters, so at_ may
    // run beyond the size without a read out of bounds.
    char peek() const { return at_ < json_.size() ? json_[at_] : '\0'; }
    bool atEnd() const { return at_ >= json_.size(); }
    char take() {
        const char next = peek();
        ++at_;
        return next;
    }

    void skipSpace() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++at_;
    }

    // The string that starts here, decoded, so that "gear-up" and "gear\u002dup" are one key.
    QString string() {
        // Starts on the opening quote and leaves at_ just after the closing one. A backslash skips
        // two characters, so an escaped quote does not end the string. The token, quotes included,
        // is put in brackets to make it a small JSON array, which leaves the decoding of the
        // escapes to Qt.
        const qsizetype start = at_++;
        while (!atEnd() && peek() != '"') at_ += peek() == '\\' ? 2 : 1;
        ++at_;
        const QByteArray token = '[' + json_.mid(start, at_ - start) + ']';
        return QJsonDocument::fromJson(token).array().first().toString();
    }

    // Leaves at_ just behind the value, where the caller expects a comma or a closing bracket. A
    // number, true, false or null ends at the first separator: in "12,", at_ stops on the comma.
    // "where" is the quoted key that holds the value, empty for the whole document.
    void value(const QString& where) {
        skipSpace();
        if (peek() == '{')
            object(where);
        else if (peek() == '[')
            array(where);
        else if (peek() == '"')
            string();
        else
            while (!atEnd() && std::strchr(",]} \t\n\r", peek()) == nullptr) ++at_;
    }

    void object(const QString& where) {
        ++at_;
        QSet<QString> keys;
        skipSpace();
        if (peek() == '}') {
            ++at_;
            return;
        }
        // Each round takes a key, the colon, the value and then the comma or closing brace. In
        // {"a":1,"a":2} the second round finds "a" in keys and stops. A duplicate found deeper
        // down ends this loop as well, so the outer levels do not replace it.
        while (!duplicate_ && !atEnd()) {
            skipSpace();
            const QString key = string();
            if (keys.contains(key)) {
                duplicate_ =
                    where.isEmpty() ? quoted(key) : quoted(key) + QStringLiteral(" in ") + where;
                return;
            }
            keys.insert(key);
            skipSpace();
            ++at_;  // the colon
            // Only the nearest key is passed down, so a repeat inside "lines" reads as the key
            // followed by: in "lines".
            value(quoted(key));
            skipSpace();
            if (take() == '}') return;
        }
    }

    void array(const QString& where) {
        ++at_;
        skipSpace();
        if (peek() == ']') {
            ++at_;
            return;
        }
        while (!duplicate_ && !atEnd()) {
            // List items have no key, so an object in a list is reported under the key of the
            // list.
            value(where);
            skipSpace();
            if (take() == ']') return;
        }
    }

    const QByteArray& json_;
    qsizetype at_ = 0;
    std::optional<QString> duplicate_;
};

}  // namespace

// Writes what parseCalibration() accepts: the same keys, the time in UTC, and a model code without
// a known name as a plain number, which checkModel() takes back as a code. A field added here must
// also join the known fields there, or the program refuses its own files.
QByteArray calibrationJson(const Calibration& calibration) {
    QJsonObject lines;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        lines.insert(QLatin1String(definition.name), calibration.lines.*definition.member);
    const ShifterModel* model = findShifterModel(calibration.model);
    const QJsonObject document{
        {FORMAT, QLatin1String(CALIBRATION_FORMAT)},
        {VERSION, CALIBRATION_VERSION},
        {SAVED, calibration.saved.toUTC().toString(Qt::ISODate)},
        {PROGRAM, calibration.program},
        {ADAPTER, QJsonObject{{DEVICE_CODE, calibration.adapter.deviceCode},
                              {FIRMWARE, calibration.adapter.firmwareVersion}}},
        {MODEL, model ? QJsonValue(QLatin1String(model->name)) : QJsonValue(calibration.model)},
        {LINES, lines},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

CalibrationOrProblem parseCalibration(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return {
            std::nullopt,
            QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset)};
    if (!document.isObject()) return {std::nullopt, QStringLiteral("not a JSON object")};
    // Works on the raw bytes because a QJsonObject holds one value for each key, so a repeat can
    // no longer be seen in the parsed document. It must follow the syntax check above, which the
    // finder relies on.
    if (const std::optional<QString> twice = DuplicateKeyFinder(json).find())
        return {std::nullopt, QStringLiteral("the key %1 is given twice").arg(*twice)};
    const QJsonObject root = document.object();

    // The order of the checks decides which problem the user sees when a file has several.
    Checker check;
    checkFormatAndVersion(root, check);
    check.onlyKnownFields(root, {FORMAT, VERSION, SAVED, PROGRAM, ADAPTER, MODEL, LINES}, {});
    Calibration calibration;
    calibration.saved = checkSaved(root, check);
    calibration.program =
        check.string(root, PROGRAM, QStringLiteral("program")).value_or(QString());
    calibration.adapter = checkAdapter(root, check);
    calibration.model = checkModel(root, check);
    calibration.lines = checkLines(root, check);
    if (!check.ok()) return {std::nullopt, check.problem()};
    return {calibration, {}};
}

CalibrationOrProblem readCalibrationFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt,
                QStringLiteral("cannot read %1: %2").arg(printable(path), file.errorString())};
    // Read to one byte past the limit, whatever size the file claims: a pipe or a device claims
    // none and may never end.
    QByteArray bytes;
    // A pipe may deliver its data in pieces, hence the loop. Each read asks only for what is left
    // up to 65537 bytes, so a file of exactly 64 KiB passes and one more byte is enough to refuse
    // it, without reading the rest.
    while (bytes.size() <= MAX_FILE_SIZE) {
        const QByteArray more = file.read(MAX_FILE_SIZE + 1 - bytes.size());
        if (more.isEmpty()) break;
        bytes += more;
    }
    if (bytes.size() > MAX_FILE_SIZE)
        return {std::nullopt, QStringLiteral("%1 is larger than a calibration file can be (%2 KiB)")
                                  .arg(printable(path))
                                  .arg(MAX_FILE_SIZE / 1024)};
    // parseCalibration() knows no file name, so the path is put in front of its message here.
    CalibrationOrProblem result = parseCalibration(bytes);
    if (!result.calibration)
        result.problem = printable(path) + QStringLiteral(": ") + result.problem;
    return result;
}
