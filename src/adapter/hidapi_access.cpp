#include "hidapi_access.h"

#include <hidapi.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace {
// How long one read waits for a report: the longest that close() waits for the reader.
constexpr int READ_TIMEOUT_MS = 50;
// Room for the largest full-speed report, plus the report-id place in front.
constexpr std::size_t READ_BUFFER_SIZE = 1 + 64;

// hidapi keeps process-wide state; it is set up once, on first use.
bool hidapiReady() {
    static const bool ready = hid_init() == 0;
    return ready;
}

// Calls `visit` with the path of every device that has these ids.
template <typename Visit>
void forEachListedPath(std::uint16_t vendorId, std::uint16_t productId, Visit visit) {
    if (!hidapiReady()) return;
    hid_device_info* const first = hid_enumerate(vendorId, productId);
    for (const hid_device_info* info = first; info != nullptr; info = info->next)
        if (info->path != nullptr) visit(std::string(info->path));
    hid_free_enumeration(first);
}
}  // namespace

HidapiDevice::HidapiDevice(std::string path, std::uint16_t vendorId, std::uint16_t productId)
    : path_(std::move(path)), vendorId_(vendorId), productId_(productId) {}

HidapiDevice::~HidapiDevice() {
    close();
}

bool HidapiDevice::open() {
    if (handle_ != nullptr) return true;
    if (!hidapiReady()) return false;
    handle_ = hid_open_path(path_.c_str());
    return handle_ != nullptr;
}

bool HidapiDevice::setInputReportCallback(InputReportCallback callback) {
    if (handle_ == nullptr || !callback || reader_.joinable()) return false;
    stopReading_ = false;
    readFailed_ = false;
    reader_ = std::thread(&HidapiDevice::readUntilStopped, this, std::move(callback));
    return true;
}

// Runs on the reader thread. hidapi hands reports over without the report-id byte when the
// device uses no report ids; the 0 in front puts every byte where the protocol expects it.
void HidapiDevice::readUntilStopped(const InputReportCallback& callback) {
    std::array<unsigned char, READ_BUFFER_SIZE> buffer{};
    while (!stopReading_) {
        const int length =
            hid_read_timeout(handle_, buffer.data() + 1, buffer.size() - 1, READ_TIMEOUT_MS);
        if (length < 0) {
            readFailed_ = true;
            return;
        }
        if (length > 0) {
            // hidapi never returns more than it was given room for; the bound says so here too.
            const std::size_t data = std::min(static_cast<std::size_t>(length), buffer.size() - 1);
            buffer[0] = 0;
            callback(std::span<const std::uint8_t>(buffer.data(), data + 1));
        }
    }
}

// A reading handle learns of a disconnect from its reader, at no cost; any other handle asks
// the platform whether its path is still listed.
bool HidapiDevice::isPluggedIn() const {
    if (readFailed_) return false;
    if (reader_.joinable()) return true;
    return pathIsListed();
}

bool HidapiDevice::pathIsListed() const {
    bool listed = false;
    forEachListedPath(vendorId_, productId_,
                      [&](const std::string& path) { listed = listed || path == path_; });
    return listed;
}

bool HidapiDevice::send(const protocol::OutputReport& report) {
    if (handle_ == nullptr) return false;
    // Some platforms pad the report to the device's output report length and count the padding.
    return hid_write(handle_, report.data(), report.size()) >= static_cast<int>(report.size());
}

void HidapiDevice::close() {
    stopReading_ = true;
    if (reader_.joinable()) reader_.join();
    if (handle_ != nullptr) hid_close(handle_);
    handle_ = nullptr;
}

HidapiAccess::HidapiAccess() {
    hidapiReady();
}

std::vector<std::unique_ptr<HidDevice>> HidapiAccess::listDevices(std::uint16_t vendorId,
                                                                  std::uint16_t productId) {
    std::vector<std::unique_ptr<HidDevice>> devices;
    forEachListedPath(vendorId, productId, [&](const std::string& path) {
        devices.push_back(std::make_unique<HidapiDevice>(path, vendorId, productId));
    });
    return devices;
}
