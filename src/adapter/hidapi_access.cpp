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
}  // namespace

HidapiDevice::HidapiDevice(DeviceInfo info, DeviceIds ids)
    : ReadingHidDevice(std::move(info)), ids_(ids) {}

HidapiDevice::~HidapiDevice() {
    close();
}

// The lock is taken after hidapi's open, so that no descriptor of the node that hidapi might
// open and close on the way lets go of it.
bool HidapiDevice::openHandle() {
    lockProblem_.clear();
    if (!hidapiReady()) return false;
    handle_ = hid_open_path(info().path.c_str());
    if (handle_ == nullptr) return false;
    if (lock_.take(info().path)) return true;
    lockProblem_ = lock_.problem();
    hid_close(handle_);
    handle_ = nullptr;
    return false;
}

// After a failed open hidapi keeps the reason in its global error, unless the lock failed.
std::string HidapiDevice::openFailureReason() const {
    if (!lockProblem_.empty()) return lockProblem_;
    const std::string reason = utf8(hid_error(nullptr));
    return reason.empty() ? ReadingHidDevice::openFailureReason() : reason;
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
    lock_.release();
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
