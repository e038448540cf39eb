#include "report_trace.h"

#include <array>
#include <cstdio>

#include "write_plan.h"

void ReportTrace::trace(std::string_view what, std::span<const std::uint8_t> report) const {
    // The stamp and the hand-over under one lock, so that lines from both threads go out in the
    // order of their stamps.
    const std::lock_guard lock(mutex_);
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    std::array<char, 24> stamp{};
    std::snprintf(stamp.data(), stamp.size(), "[%11.6f] ", since.count());
    std::string line(stamp.data());
    line += what;
    if (!report.empty()) line += ' ' + bytesText(report).toStdString();
    sink_(line);
}
