#pragma once
// Reports as text ("0 1 1 0 0 0"), so that tests compare byte lists readably.

#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

#include "simulated_adapter.h"

QString reportText(std::span<const std::uint8_t> report);
QStringList reportTexts(const std::vector<ReceivedReport>& reports);
