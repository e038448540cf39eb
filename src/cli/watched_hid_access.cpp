/*
 * Wraps the devices of another access layer so that opening them keeps signals off and the first
 * send to finish leaves its outcome in a shared record. The other calls pass straight through.
 */
#include "watched_hid_access.h"

#include "interruption.h"

namespace {

class WatchedDevice : public HidDevice {
public:
    WatchedDevice(std::unique_ptr<HidDevice> inner, std::shared_ptr<FirstSend> firstSend)
        : inner_(std::move(inner)), firstSend_(std::move(firstSend)) {}

    bool open() override {
        // Held until open() returns, so that threads started in it inherit the blocked signals.
        const SignalsKeptOff keptOff;
        return inner_->open();
    }
    std::string openError() const override { return inner_->openError(); }
    bool setInputReportCallback(InputReportCallback callback) override {
        return inner_->setInputReportCallback(std::move(callback));
    }
    bool isPluggedIn() const override { return inner_->isPluggedIn(); }
    bool send(std::span<const std::uint8_t> report, SendDone done) override {
        // The callback holds its own share of the record, not the device, and records before
        // `done` runs, so `done` can already see the outcome.
        return inner_->send(report, [firstSend = firstSend_, done = std::move(done)](bool sent) {
            firstSend->record(sent);
            done(sent);
        });
    }
    void close() override { inner_->close(); }
    const DeviceInfo& info() const override { return inner_->info(); }

private:
    std::unique_ptr<HidDevice> inner_;
    std::shared_ptr<FirstSend> firstSend_;
};

}  // namespace

void FirstSend::record(bool worked) {
    int none = NONE;
    // Swaps only while the value is NONE: after true then false, it stays WORKED.
    first_.compare_exchange_strong(none, worked ? WORKED : FAILED);
}

std::optional<bool> FirstSend::worked() const {
    const int first = first_;
    if (first == NONE) return std::nullopt;
    return first == WORKED;
}

std::vector<std::unique_ptr<HidDevice>> WatchedHidAccess::listDevices(DeviceIds ids) {
    std::vector<std::unique_ptr<HidDevice>> devices = inner_.listDevices(ids);
    // Every device gets the same record, so "first" counts across all of them, not per device.
    for (std::unique_ptr<HidDevice>& device : devices)
        device = std::make_unique<WatchedDevice>(std::move(device), firstSend_);
    return devices;
}
