#pragma once
// Reports as text ("0 1 1 0 0 0"), so that tests compare byte lists readably, the fixed
// requests of the protocol spelled out byte by byte, and the check of the gap between reports.

#include <QStringList>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "simulator/simulated_adapter.h"

QString reportText(std::span<const std::uint8_t> report);
QStringList reportTexts(const std::vector<ReceivedReport>& reports);

inline const QString IDENTITY = QStringLiteral("0 1 1 0 0 0");
inline const QString MAINTENANCE = QStringLiteral("0 16 0 0 0 0");
inline const QStringList READ_BACK{MAINTENANCE,
                                   QStringLiteral("0 1 64 0 0 0"),
                                   QStringLiteral("0 1 128 0 0 0"),
                                   QStringLiteral("0 1 0 1 0 0"),
                                   QStringLiteral("0 1 0 2 0 0"),
                                   QStringLiteral("0 1 0 4 0 0")};

// One of the five reads of the read-back sequence, each of which comes a report gap after the
// report before it.
bool isReadBackRead(const ReceivedReport& report);

// Which of the reports that `counted` picks came less than a report gap after the report before
// them, as "index (bytes)"; empty when every one kept the gap. The first report has none before.
QStringList reportsTooEarly(
    const std::vector<ReceivedReport>& reports,
    const std::function<bool(const ReceivedReport&)>& counted = [](const ReceivedReport&) {
        return true;
    });
