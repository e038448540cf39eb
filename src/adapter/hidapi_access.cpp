#include "hidapi_access.h"

#include <hidapi.h>

#include <QString>

namespace {
// hidapi keeps process-wide state; it is set up once, on first use.
bool hidapiReady() {
    static const bool ready = hid_init() == 0;
    return ready;
}

// Calls `visit` with the path of every device that has these ids.
template <typename Visit>
void forEachListedPath(DeviceIds ids, Visit visit) {
    if (!hidapiReady()) return;
    hid_device_info* const first = hid_enumerate(ids.vendorId, ids.productId);
    for (const hid_device_info* info = first; info != nullptr; info = info->next)
        if (info->path != nullptr) visit(std::string(info->path));
    hid_free_enumeration(first);
}
// hidapi's reason for the last failed open.
std::string platformError() {
    const wchar_t* reason = hid_error(nullptr);
    return reason == nullptr ? "unknown error" : QString::fromWCharArray(reason).toStdString();
}
}  // namespace

HidapiDevice::HidapiDevice(std::string path, DeviceIds ids) : path_(std::move(path)), ids_(ids) {}

HidapiDevice::~HidapiDevice() {
    close();
}

bool HidapiDevice::openHandle() {
    if (!hidapiReady()) {
        openError_ = "hidapi could not be initialised";
        return false;
    }
    handle_ = hid_open_path(path_.c_str());
    openError_ = handle_ == nullptr ? platformError() : std::string();
    return handle_ != nullptr;
}

// hidapi hands reports over without the report-id byte when the device uses no report ids.
int HidapiDevice::readReport(std::span<std::uint8_t> buffer, int timeoutMs) {
    return hid_read_timeout(handle_, buffer.data(), buffer.size(), timeoutMs);
}

// Some platforms pad the report to the device's output report length and count the padding.
bool HidapiDevice::writeReport(std::span<const std::uint8_t> report) {
    return hid_write(handle_, report.data(), report.size()) >= static_cast<int>(report.size());
}

void HidapiDevice::closeHandle() {
    hid_close(handle_);
    handle_ = nullptr;
}

bool HidapiDevice::isListed() const {
    bool listed = false;
    forEachListedPath(ids_, [&](const std::string& path) { listed = listed || path == path_; });
    return listed;
}

HidapiAccess::HidapiAccess() {
    hidapiReady();
}

std::vector<std::unique_ptr<HidDevice>> HidapiAccess::listDevices(DeviceIds ids) {
    std::vector<std::unique_ptr<HidDevice>> devices;
    forEachListedPath(ids, [&](const std::string& path) {
        devices.push_back(std::make_unique<HidapiDevice>(path, ids));
    });
    return devices;
}
