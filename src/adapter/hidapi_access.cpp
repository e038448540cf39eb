#include "hidapi_access.h"

#include <hidapi.h>

#include <QString>

namespace {
// hidapi keeps process-wide state; it is set up once, on first use.
bool hidapiReady() {
    static const bool ready = hid_init() == 0;
    return ready;
}

// hidapi's strings are wide and may be missing.
std::string utf8(const wchar_t* text) {
    return text == nullptr ? std::string() : QString::fromWCharArray(text).toStdString();
}

// Calls `visit` with what the enumeration tells of every device that has these ids.
template <typename Visit>
void forEachListed(DeviceIds ids, Visit visit) {
    if (!hidapiReady()) return;
    hid_device_info* const first = hid_enumerate(ids.vendorId, ids.productId);
    for (const hid_device_info* info = first; info != nullptr; info = info->next)
        if (info->path != nullptr)
            visit(DeviceInfo{info->path, utf8(info->serial_number), utf8(info->product_string)});
    hid_free_enumeration(first);
}

// An open hidapi handle and the adapter's lock, held while it is open; its calls come from the
// device's I/O thread alone once it has been handed over.
class HidapiHandle : public PlatformHandle {
public:
    explicit HidapiHandle(hid_device* handle) : handle_(handle) {}
    // Closing the node's descriptor lets go of the lock too; the lock's own descriptor closes
    // after it.
    ~HidapiHandle() override { hid_close(handle_); }
    HidapiHandle(const HidapiHandle&) = delete;
    HidapiHandle& operator=(const HidapiHandle&) = delete;

    // hidapi hands reports over without the report-id byte when the device uses no report ids.
    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        return hid_read_timeout(handle_, buffer.data(), buffer.size(), timeoutMs);
    }

    // Some platforms pad the report to the device's output report length and count the padding.
    bool write(std::span<const std::uint8_t> report) override {
        return hid_write(handle_, report.data(), report.size()) >= static_cast<int>(report.size());
    }

    DeviceLock& lock() { return lock_; }

private:
    hid_device* const handle_;
    DeviceLock lock_;
};
}  // namespace

HidapiDevice::HidapiDevice(DeviceInfo info, DeviceIds ids)
    : ReadingHidDevice(std::move(info)), ids_(ids) {}

// The lock is taken after hidapi's open, so that no descriptor of the node that hidapi might
// open and close on the way lets go of it.
std::unique_ptr<PlatformHandle> HidapiDevice::openHandle() {
    lockProblem_.clear();
    if (!hidapiReady()) return nullptr;
    hid_device* const opened = hid_open_path(info().path.c_str());
    if (opened == nullptr) return nullptr;
    auto handle = std::make_unique<HidapiHandle>(opened);
    if (handle->lock().take(info().path)) return handle;
    lockProblem_ = handle->lock().problem();
    return nullptr;
}

// After a failed open hidapi keeps the reason in its global error, unless the lock failed.
std::string HidapiDevice::openFailureReason() const {
    if (!lockProblem_.empty()) return lockProblem_;
    const std::string reason = utf8(hid_error(nullptr));
    return reason.empty() ? ReadingHidDevice::openFailureReason() : reason;
}

bool HidapiDevice::isListed() const {
    bool listed = false;
    forEachListed(ids_, [&](const DeviceInfo& listedInfo) {
        listed = listed || listedInfo.path == info().path;
    });
    return listed;
}

HidapiAccess::HidapiAccess() {
    hidapiReady();
}

std::vector<std::unique_ptr<HidDevice>> HidapiAccess::listDevices(DeviceIds ids) {
    std::vector<std::unique_ptr<HidDevice>> devices;
    forEachListed(ids, [&](DeviceInfo info) {
        devices.push_back(std::make_unique<HidapiDevice>(std::move(info), ids));
    });
    return devices;
}
