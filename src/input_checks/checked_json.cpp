/*
 * Turns bytes from outside into a JSON object whose fields can be checked one at a time.
 * readBoundedFile opens a file and leaves the reading to readBounded; parseJsonObject parses such
 * bytes, then scans them again for repeated keys. JsonChecker works on the parsed object and
 * shares one state between its checks, the first problem: once that is set, its field readers
 * return nothing, so a caller can make several calls in a row and ask ok() afterwards.
 */
#include "checked_json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <cmath>
#include <cstring>

#include "shown_text.h"

std::optional<long long> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // The limit lies below 2^53, so a double holds each whole number in range exactly and the cast
    // cannot overflow. 3.0 passes as 3; 3.5 is refused, as is infinity, which trunc alone would
    // let through.
    if (std::trunc(number) != number || std::fabs(number) > 1e15) return std::nullopt;
    return static_cast<long long>(number);
}

// An absent field's undefined value would end up as "an object", so callers find out first whether
// the key exists.
QString describeJsonValue(const QJsonValue& value) {
    if (value.isString()) return quoted(value.toString());
    // 17 digits tell any two doubles apart, at the price of showing 0.1 as 0.10000000000000001.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull()) return QStringLiteral("null");
    return value.isArray() ? QStringLiteral("a list") : QStringLiteral("an object");
}

void JsonChecker::fail(const QString& problem) {
    // An empty text means no problem, so `problem` must not be empty or the checker stays ok.
    if (ok()) problem_ = problem;
}

void JsonChecker::onlyKnownFields(const QJsonObject& object, const QStringList& known,
                                  const QString& in) {
    // QJsonObject gives its keys sorted, so the one reported is the first in that order, not in
    // the document's.
    for (const QString& key : object.keys())
        if (!known.contains(key)) fail(QStringLiteral("unknown field %1%2").arg(quoted(key), in));
}

std::optional<long long> JsonChecker::integer(const QJsonObject& object, const QString& key,
                                              const QString& what) {
    if (!ok()) return std::nullopt;
    if (!object.contains(key)) {
        fail(QStringLiteral("missing %1").arg(what));
        return std::nullopt;
    }
    const std::optional<long long> number = wholeNumber(object.value(key));
    if (!number)
        fail(QStringLiteral("%1: %2 is not an integer")
                 .arg(what, describeJsonValue(object.value(key))));
    return number;
}

std::optional<QString> JsonChecker::string(const QJsonObject& object, const QString& key,
                                           const QString& what) {
    if (!ok()) return std::nullopt;
    // An absent key yields an undefined value, which is no string either, so one test catches both
    // cases and contains() picks the message.
    if (!object.value(key).isString()) {
        fail(object.contains(key) ? QStringLiteral("%1: %2 is not a text")
                                        .arg(what, describeJsonValue(object.value(key)))
                                  : QStringLiteral("missing %1").arg(what));
        return std::nullopt;
    }
    return object.value(key).toString();
}

std::optional<QJsonObject> JsonChecker::object(const QJsonObject& parent, const QString& key,
                                               const QString& what) {
    if (!ok()) return std::nullopt;
    if (!parent.value(key).isObject()) {
        fail(parent.contains(key) ? QStringLiteral("%1: %2 is not an object")
                                        .arg(what, describeJsonValue(parent.value(key)))
                                  : QStringLiteral("missing %1").arg(what));
        return std::nullopt;
    }
    return parent.value(key).toObject();
}

void JsonChecker::formatAndVersion(const QJsonObject& document, const char* format,
                                   const QString& description, int newestVersion) {
    const std::optional<QString> name =
        string(document, QStringLiteral("format"), QStringLiteral("format"));
    // arg() with several strings fills all the places in one pass, so a "%2" within the document's
    // own format name stays as it is.
    if (name && *name != QLatin1String(format))
        fail(QStringLiteral("format %1 is not %2 (%3)")
                 .arg(quoted(*name), description, quoted(QLatin1String(format))));
    // After a wrong format this returns nothing, so the version of a foreign document is not
    // judged. With a newest version of 2, 3 is too new and 0 does not exist.
    const std::optional<long long> version =
        integer(document, QStringLiteral("version"), QStringLiteral("version"));
    if (version && *version > newestVersion)
        fail(QStringLiteral("version %1 is newer than this program reads (%2)")
                 .arg(*version)
                 .arg(newestVersion));
    else if (version && *version < 1)
        fail(QStringLiteral("version %1 does not exist").arg(*version));
}

namespace {

// Runs over a document that the JSON parser has taken, so it follows the structure without
// checking the syntax; every step stops at the end of the text all the same.
class DuplicateKeyFinder {
public:
    explicit DuplicateKeyFinder(const QByteArray& json) : json_(json) {}

    // The first key given twice, with the object it is in; none when every key is given once.
    std::optional<QString> find() {
        value({});
        return duplicate_;
    }

private:
    char peek() const { return at_ < json_.size() ? json_[at_] : '\0'; }
    bool atEnd() const { return at_ >= json_.size(); }
    // Moves on even at the end, so at_ can pass the text's size; peek() and atEnd() allow for
    // that.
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
        // Starts on the opening quote. A backslash takes the byte after it along, so an escaped
        // quote does not end the string.
        const qsizetype start = at_++;
        while (!atEnd() && peek() != '"') at_ += peek() == '\\' ? 2 : 1;
        ++at_;
        // QJsonDocument holds only an object or a list at the top, so the string is decoded as the
        // single element of a list.
        const QByteArray token = '[' + json_.mid(start, at_ - start) + ']';
        return QJsonDocument::fromJson(token).array().first().toString();
    }

    // `where` is the quoted key that the value belongs to, empty at the top. Lists pass it on
    // unchanged, so {"a":[{"b":1,"b":2}]} reports "b" in "a". Numbers, true, false and null are
    // skipped up to the next delimiter. The recursion is as deep as the document's nesting, which
    // the parser has already limited.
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
        // A new set for each object: the same key in two different objects is no duplicate.
        QSet<QString> keys;
        skipSpace();
        if (peek() == '}') {
            ++at_;
            return;
        }
        // A duplicate found in a nested value ends this loop too, so the first one found is kept.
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
            value(quoted(key));
            skipSpace();
            // Takes the comma or the closing brace; after a comma the loop goes on to the next
            // key.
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
            value(where);
            skipSpace();
            if (take() == ']') return;
        }
    }

    // Only a reference, so the bytes must outlive the finder.
    const QByteArray& json_;
    qsizetype at_ = 0;
    std::optional<QString> duplicate_;
};

}  // namespace

Result<QJsonObject> parseJsonObject(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return Problem{
            QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset)};
    if (!document.isObject()) return Problem{QStringLiteral("not a JSON object")};
    // This needs the bytes: a QJsonObject keeps one value for each key, so the repetition no
    // longer shows in `document`. It comes after the syntax check, on which the finder relies.
    if (const std::optional<QString> twice = DuplicateKeyFinder(json).find())
        return Problem{QStringLiteral("the key %1 is given twice").arg(*twice)};
    return document.object();
}

Result<QByteArray> readBoundedFile(const QString& path, qint64 maxSize, const QString& what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Problem{
            QStringLiteral("cannot read %1: %2").arg(printable(path), file.errorString())};
    return readBounded(file, printable(path), maxSize, what);
}

Result<QByteArray> readBounded(QIODevice& source, const QString& shownName, qint64 maxSize,
                               const QString& what) {
    // Read to one byte past the limit, whatever size the source claims: a pipe or a device
    // claims none and may never end.
    QByteArray bytes;
    // With a limit of 1024, the first read asks for 1025 bytes. Getting them all ends the loop and
    // the source is refused; after exactly 1024, one more byte is asked for to learn whether the
    // source ends there.
    while (bytes.size() <= maxSize) {
        const QByteArray more = source.read(maxSize + 1 - bytes.size());
        // An empty read may only mean that a pipe has nothing yet, so this waits without a time
        // limit; a plain file has nothing to wait for, returns false at once and ends the loop.
        if (more.isEmpty() && !source.waitForReadyRead(-1)) break;
        bytes += more;
    }
    if (bytes.size() > maxSize)
        return Problem{QStringLiteral("%1 is larger than %2 can be (%3 KiB)")
                           .arg(shownName, what)
                           .arg(maxSize / 1024)};
    return bytes;
}
