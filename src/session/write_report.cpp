/*
 * Builds the text for a write that stopped part-way by cutting the ordered report list at two
 * indexes: reached, in doubt, not reached. A stop before anything was sent ends early with its own
 * sentence; the other endings append the way back if there is one.
 */
#include "write_report.h"

namespace {

QString joined(const QStringList& reports, std::size_t from, std::size_t to) {
    return reports.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from))
        .join(QStringLiteral(", "));
}

// An empty command gives an empty string, so callers can append the result without a test and end
// the line themselves.
QString wayBackSentence(const QString& wayBack) {
    return wayBack.isEmpty() ? QString()
                             : QStringLiteral("; to restore what it held before: %1").arg(wayBack);
}

}  // namespace

QString mixAndWayBack(const QString& wayBack) {
    return QStringLiteral("the adapter may now hold a mix of old and new values") +
           wayBackSentence(wayBack) + u'\n';
}

QString partialWriteReport(const QString& adapterPath, const WriteProgress& progress,
                           const QString& why, const QString& wayBack) {
    const std::size_t total = static_cast<std::size_t>(progress.reports.size());
    // With four reports, reached 1 and inDoubt set, this is 2: report 0 arrived, 1 is uncertain, 2
    // and 3 were not sent.
    const std::size_t notReachedFrom = progress.reached + (progress.inDoubt ? 1 : 0);
    QString text = QStringLiteral("the write to the adapter at %1 stopped part-way: %2\n")
                       .arg(adapterPath, why);
    if (progress.reached == 0 && !progress.inDoubt)
        return text + QStringLiteral("nothing reached the adapter; it holds what it held before\n");
    if (progress.reached > 0)
        text += QStringLiteral("reached the adapter: %1\n")
                    .arg(joined(progress.reports, 0, progress.reached));
    // Reads the entry at index reached, so inDoubt requires reached to be below the number of
    // reports.
    if (progress.inDoubt)
        text += QStringLiteral("may have reached the adapter: %1\n")
                    .arg(progress.reports[static_cast<qsizetype>(progress.reached)]);
    if (notReachedFrom < total)
        text += QStringLiteral("did not reach the adapter: %1\n")
                    .arg(joined(progress.reports, notReachedFrom, total));
    if (progress.reached == total)
        return text + QStringLiteral("every value reached the adapter, but none was verified") +
               wayBackSentence(wayBack) + u'\n';
    return text + mixAndWayBack(wayBack);
}
