#pragma once
// The trace of --verbose: every report sent to the adapter and received from it, in decimal with
// the report-id byte first as load --dry-run shows them, stamped with the seconds since the trace
// began:
//   [   1.204311] sent     0 10 2 188 1 44
//   [   1.209874] received 0 15 18 2 38 2 0 0 64
// The lines go to a sink that may be called from any thread: sends are traced on the GUI thread,
// receptions on the device's reader thread, and sends that failed on the thread that made them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

class ReportTrace {
public:
    // Takes one line without its line end; must be safe to call from any thread.
    using Sink = std::function<void(std::string_view line)>;

    explicit ReportTrace(Sink sink) : sink_(std::move(sink)) {}

    void sent(std::span<const std::uint8_t> report) const { trace("sent    ", report); }
    void sendFailed(std::span<const std::uint8_t> report) const { trace("not sent", report); }
    void received(std::span<const std::uint8_t> report) const { trace("received", report); }

private:
    void trace(std::string_view what, std::span<const std::uint8_t> report) const;

    Sink sink_;
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
