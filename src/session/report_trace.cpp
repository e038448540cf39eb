#include "report_trace.h"

#include <QByteArray>
#include <array>
#include <cstdio>

void ReportTrace::trace(std::string_view what, std::span<const std::uint8_t> report) const {
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    std::array<char, 24> stamp{};
    std::snprintf(stamp.data(), stamp.size(), "[%11.6f] ", since.count());
    std::string line(stamp.data());
    line += what;
    if (!report.empty()) {
        const QByteArray bytes = QByteArray::fromRawData(
            reinterpret_cast<const char*>(report.data()), static_cast<qsizetype>(report.size()));
        line += ' ';
        line += bytes.toHex(' ').toStdString();
    }
    sink_(line);
}
