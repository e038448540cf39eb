#pragma once
// The trace of --verbose: every report sent to the adapter and received from it, in hex with the
// report-id byte first, stamped with the seconds since the trace began, as a HID trace tool
// prints them:
//   [   1.204311] sent     00 0a 02 bc 01 2c
//   [   1.209874] received 00 0f 12 02 26 02 00 00 40
// The lines go to a sink that may be called from any thread: sends are traced on the GUI thread,
// receptions on the device's I/O thread.

#include <chrono>
#include <cstdint>
#include <functional>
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
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
