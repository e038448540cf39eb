/*
 * Makes outside text fit to show in a message or to paste into a shell. The three public functions
 * share escapeNonPrintable, which goes through the text by whole code points, so that a surrogate
 * pair is judged as one character.
 */
#include "shown_text.h"

#include <QList>
#include <QRegularExpression>

namespace {

QString escaped(char32_t character) {
    return character > 0xFFFF ? QStringLiteral("\\U%1").arg(character, 8, 16, QChar(u'0'))
                              : QStringLiteral("\\u%1").arg(character, 4, 16, QChar(u'0'));
}

// Every character that is not printable (controls, formats such as direction overrides,
// unassigned code points, lone surrogates) escaped; with `inQuotes`, quotes and backslashes too.
QString escapeNonPrintable(const QString& text, bool inQuotes) {
    QString shown;
    shown.reserve(text.size());
    for (const char32_t character : text.toUcs4()) {
        if (inQuotes && (character == u'"' || character == u'\\'))
            shown += u'\\' + QChar(character);
        else if (!QChar::isPrint(character) && character != u' ')
            shown += escaped(character);
        else
            shown += QString::fromUcs4(&character, 1);
    }
    return shown;
}

}  // namespace

QString quoted(const QString& text) {
    return u'"' + escapeNonPrintable(text, true) + u'"';
}

QString printable(const QString& text) {
    return escapeNonPrintable(text, false);
}

QString shellWord(const QString& text) {
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9_@%+=:,./-]+$)"));
    // Empty text does not match, so it comes out as a pair of single quotes and remains a word.
    if (plain.match(text).hasMatch()) return text;
    QString word = text;
    // Nothing can be escaped within single quotes, so each one closes the quoting, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    word.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + printable(word) + u'\'';
}
