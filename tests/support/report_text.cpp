/*
 * Turns reports into decimal text, and uses that text both to recognise read-back reads and to
 * name reports that came too early.
 */
#include "report_text.h"

#include <chrono>

#include "adapter/report_sender.h"

QString reportText(std::span<const std::uint8_t> report) {
    QStringList bytes;
    for (const std::uint8_t byte : report) bytes.append(QString::number(byte));
    return bytes.join(u' ');
}

QStringList reportTexts(const std::vector<ReceivedReport>& reports) {
    QStringList texts;
    for (const ReceivedReport& report : reports) texts.append(reportText(report.bytes));
    return texts;
}

bool isReadBackRead(const ReceivedReport& report) {
    const QString text = reportText(report.bytes);
    // The whole text must match, length included; READ_BACK also lists MAINTENANCE, so that one is
    // ruled out here.
    return READ_BACK.contains(text) && text != MAINTENANCE;
}

QStringList reportsTooEarly(const std::vector<ReceivedReport>& reports,
                            const std::function<bool(const ReceivedReport&)>& counted) {
    const std::chrono::milliseconds gap(ReportSender::REPORT_GAP_MS);
    QStringList early;
    // The gap runs from the report directly before, even one that `counted` rejects; a report
    // exactly REPORT_GAP_MS later passes.
    for (std::size_t i = 1; i < reports.size(); ++i)
        if (counted(reports[i]) && reports[i].at - reports[i - 1].at < gap)
            early << QStringLiteral("%1 (%2)").arg(i).arg(reportText(reports[i].bytes));
    return early;
}
