#include "report_text.h"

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

bool isReadBackRead(const QString& report) {
    return READ_BACK.contains(report) && report != MAINTENANCE;
}
