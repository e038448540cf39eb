#include "watched_hid_access.h"

#include "interruption.h"

namespace {

class WatchedDevice : public HidDevice {
public:
    WatchedDevice(std::unique_ptr<HidDevice> inner, std::shared_ptr<WriteCounts> counts)
        : inner_(std::move(inner)), counts_(std::move(counts)) {}

    bool open() override { return inner_->open(); }
    std::string openError() const override { return inner_->openError(); }
    bool setInputReportCallback(InputReportCallback callback) override {
        const SignalsKeptOff keptOff;
        return inner_->setInputReportCallback(std::move(callback));
    }
    bool isPluggedIn() const override { return inner_->isPluggedIn(); }
    bool send(std::span<const std::uint8_t> report) override {
        const DeviceWriteMark mark;
        const bool sent = inner_->send(report);
        ++(sent ? counts_->worked : counts_->failed);
        if (!counts_->firstWorked) counts_->firstWorked = sent;
        return sent;
    }
    void close() override { inner_->close(); }
    const DeviceInfo& info() const override { return inner_->info(); }

private:
    std::unique_ptr<HidDevice> inner_;
    std::shared_ptr<WriteCounts> counts_;
};

}  // namespace

std::vector<std::unique_ptr<HidDevice>> WatchedHidAccess::listDevices(DeviceIds ids) {
    std::vector<std::unique_ptr<HidDevice>> devices = inner_.listDevices(ids);
    for (std::unique_ptr<HidDevice>& device : devices)
        device = std::make_unique<WatchedDevice>(std::move(device), counts_);
    return devices;
}
