#include "report_trace.h"

#include <array>
#include <cstdio>

void ReportTrace::trace(std::string_view what, std::span<const std::uint8_t> report) const {
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    std::array<char, 24> stamp{};
    std::snprintf(stamp.data(), stamp.size(), "[%11.6f] ", since.count());
    std::string line(stamp.data());
    line += what;
    static constexpr char HEX[] = "0123456789abcdef";
    for (const std::uint8_t byte : report) {
        line += ' ';
        line += HEX[byte >> 4];
        line += HEX[byte & 0x0f];
    }
    sink_(line);
}
