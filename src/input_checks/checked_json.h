#pragma once
// Reading a JSON document that came from outside (a calibration file, a recording): the file read
// to a bounded size, the document refused when it is no object or gives a key twice, and the
// fields checked one by one with the first problem kept, naming the field. Pure functions and a
// value type; any thread.

#include <QByteArray>
#include <QIODevice>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

#include "result.h"

// The value as a whole number, if it is one.
std::optional<long long> wholeNumber(const QJsonValue& value);

// The value as a message shows it: a text quoted, a number as written, else its kind.
QString describeJsonValue(const QJsonValue& value);

// Collects the first problem; every check after it is skipped.
class JsonChecker {
public:
    bool ok() const { return problem_.isEmpty(); }
    const QString& problem() const { return problem_; }
    void fail(const QString& problem);

    // Fails on the first key of `object` not in `known`; `in` follows the key in the message.
    void onlyKnownFields(const QJsonObject& object, const QStringList& known, const QString& in);
    // The field `key`, which must be present and of that type; `what` names it in messages.
    std::optional<long long> integer(const QJsonObject& object, const QString& key,
                                     const QString& what);
    std::optional<QString> string(const QJsonObject& object, const QString& key,
                                  const QString& what);
    std::optional<QJsonObject> object(const QJsonObject& parent, const QString& key,
                                      const QString& what);
    // The format field must read `format` (`description` says what such a document is, "a
    // shifter calibration"), and the version field must be 1 up to `newestVersion`.
    void formatAndVersion(const QJsonObject& document, const char* format,
                          const QString& description, int newestVersion);

private:
    QString problem_;
};

// The text's top-level object, unless it is no JSON, no object, or gives a key twice in any
// object (JSON readers disagree on which of two equal keys wins).
Result<QJsonObject> parseJsonObject(const QByteArray& json);

// The file's bytes, read to at most `maxSize` bytes; a larger file is refused, its message
// saying that it is larger than `what` can be ("a calibration file"). The problem names the file.
Result<QByteArray> readBoundedFile(const QString& path, qint64 maxSize, const QString& what);
// The same from an open source, shown in messages as `shownName`.
Result<QByteArray> readBounded(QIODevice& source, const QString& shownName, qint64 maxSize,
                               const QString& what);
