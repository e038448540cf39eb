#pragma once
// Reports as text ("0 1 1 0 0 0"), so that tests compare byte lists readably, and the fixed
// requests of the protocol spelled out byte by byte.

#include <QStringList>
#include <cstdint>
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
bool isReadBackRead(const QString& report);
