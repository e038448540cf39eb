#pragma once
// Collects the input reports that a reading handle delivers. The callback runs on the handle's
// reader thread; the other calls may be made from any thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "adapter/hid_access.h"

class ReportCollector {
public:
    using Report = std::vector<std::uint8_t>;

    InputReportCallback callback() {
        return [this](std::span<const std::uint8_t> report) {
            std::lock_guard lock(mutex_);
            reports_.emplace_back(report.begin(), report.end());
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return reports_.size();
    }
    std::vector<Report> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    // The last report of this reply type (the byte after the report id), or none.
    std::optional<Report> last(std::uint8_t type) {
        std::lock_guard lock(mutex_);
        for (auto report = reports_.rbegin(); report != reports_.rend(); ++report)
            if (report->size() > 1 && (*report)[1] == type) return *report;
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    std::vector<Report> reports_;
};
