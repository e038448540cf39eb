/*
 * Puts a wrapper around each device the inner layer lists, which passes calls on, records how the
 * first send went and, given a trace, logs reports in both directions. The wrappers of one layer
 * share a single FirstSend, so the outcome kept is that of the first send to return on whichever
 * device.
 */
#include "watched_hid_access.h"

namespace {

class WatchedDevice : public HidDevice {
public:
    WatchedDevice(std::unique_ptr<HidDevice> inner, std::shared_ptr<FirstSend> firstSend,
                  std::shared_ptr<const ReportTrace> trace)
        : inner_(std::move(inner)), firstSend_(std::move(firstSend)), trace_(std::move(trace)) {}

    bool open() override { return inner_->open(); }
    std::string openError() const override { return inner_->openError(); }
    bool setInputReportCallback(InputReportCallback callback) override {
        // Without a trace the callback goes down unwrapped. With one, the lambda holds the trace
        // itself, not the wrapper.
        if (!trace_) return inner_->setInputReportCallback(std::move(callback));
        return inner_->setInputReportCallback(
            [trace = trace_, callback = std::move(callback)](std::span<const std::uint8_t> report) {
                trace->received(report);
                callback(report);
            });
    }
    bool isPluggedIn() const override { return inner_->isPluggedIn(); }
    std::string readFailure() const override { return inner_->readFailure(); }
    bool send(std::span<const std::uint8_t> report, SendDone done) override {
        if (trace_) trace_->sent(report);
        // The completion may run after this call, so it owns a copy of the bytes and shares in the
        // recorder and the trace. The outcome is recorded before done() is told of it.
        return inner_->send(report, [firstSend = firstSend_, trace = trace_,
                                     bytes = std::vector(report.begin(), report.end()),
                                     done = std::move(done)](bool sent) {
            firstSend->record(sent);
            if (trace && !sent) trace->sendFailed(bytes);
            done(sent);
        });
    }
    void close() override { inner_->close(); }
    const DeviceInfo& info() const override { return inner_->info(); }

private:
    std::unique_ptr<HidDevice> inner_;
    std::shared_ptr<FirstSend> firstSend_;
    std::shared_ptr<const ReportTrace> trace_;
};

}  // namespace

void FirstSend::record(bool worked) {
    // The exchange succeeds only while the value is NONE: a success followed by a failure stays
    // WORKED, even when two threads record at once.
    int none = NONE;
    first_.compare_exchange_strong(none, worked ? WORKED : FAILED);
}

std::optional<bool> FirstSend::worked() const {
    // Read once, so that both tests below see the same value.
    const int first = first_;
    if (first == NONE) return std::nullopt;
    return first == WORKED;
}

std::vector<std::unique_ptr<HidDevice>> WatchedHidAccess::listDevices(DeviceIds ids) {
    std::vector<std::unique_ptr<HidDevice>> devices = inner_.listDevices(ids);
    for (std::unique_ptr<HidDevice>& device : devices)
        device = std::make_unique<WatchedDevice>(std::move(device), firstSend_, trace_);
    return devices;
}
