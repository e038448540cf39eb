#include "hidapi_access.h"

#include <hidapi.h>

#include <QString>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#ifdef __linux__
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <iterator>
#endif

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
            visit(DeviceInfo{info->path, utf8(info->serial_number), utf8(info->product_string),
                             info->interface_number, info->usage_page, info->usage});
    hid_free_enumeration(first);
}

// The nodes this process holds open, one open device per node at a time. An open device whose
// close was left to its writer (a send held it past the close's wait) still has its handles open
// on its node: a new open beside them would take the lock again, and the late close, which closes
// descriptors of the node, would let go of the new open's lock too. So the node opens again only
// once the old handles are gone.
class NodeClaim {
public:
    NodeClaim() = default;
    // Claims `path`; an empty claim when an open device of this process still holds it.
    static NodeClaim of(const std::string& path) {
        const std::lock_guard lock(mutex());
        if (!claimed().insert(path).second) return {};
        return NodeClaim(path);
    }
    ~NodeClaim() {
        if (path_.empty()) return;
        const std::lock_guard lock(mutex());
        claimed().erase(path_);
    }
    NodeClaim(NodeClaim&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    NodeClaim& operator=(NodeClaim&&) = delete;
    NodeClaim(const NodeClaim&) = delete;
    NodeClaim& operator=(const NodeClaim&) = delete;

    bool held() const { return !path_.empty(); }

private:
    explicit NodeClaim(std::string path) : path_(std::move(path)) {}
    static std::mutex& mutex() {
        static std::mutex guard;
        return guard;
    }
    static std::set<std::string>& claimed() {
        static std::set<std::string> paths;
        return paths;
    }

    std::string path_;
};

// What an open device holds on its node: its hidapi handles, the adapter's lock and the claim on
// the node. Closing any descriptor of the node lets go of the lock (device_lock.h), so that no
// handle may close while another is still in use: they all close together once the last of them
// is released (by whichever of the device's threads ends last), then the lock's own descriptor,
// then the claim. Opened on the owning thread.
class OpenNode {
public:
    explicit OpenNode(NodeClaim claim) : claim_(std::move(claim)) {}
    ~OpenNode() {
        for (hid_device* const handle : handles_) hid_close(handle);
    }
    OpenNode(const OpenNode&) = delete;
    OpenNode& operator=(const OpenNode&) = delete;

    // One more hidapi handle on the node at `path`, closed with the others; null when hidapi
    // cannot open it.
    hid_device* open(const std::string& path) {
        hid_device* const opened = hid_open_path(path.c_str());
        if (opened != nullptr) handles_.push_back(opened);
        return opened;
    }
    DeviceLock& lock() { return lock_; }

private:
    // Let go of last: the node is free for a new open only once the lock is released.
    NodeClaim claim_;
    DeviceLock lock_;
    std::vector<hid_device*> handles_;
};

// One hidapi handle of an open device; its calls come from one of the device's threads alone
// once it has been handed over. Releasing it leaves the closing to the open node.
class HidapiHandle : public PlatformHandle {
public:
    HidapiHandle(std::shared_ptr<OpenNode> node, hid_device* handle)
        : node_(std::move(node)), handle_(handle) {}
    HidapiHandle(const HidapiHandle&) = delete;
    HidapiHandle& operator=(const HidapiHandle&) = delete;

    // hidapi hands reports over without the report-id byte when the device uses no report ids.
    // Its read waits, when no report has come, for the whole time-out, whatever the reader has
    // been asked meanwhile.
    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        return hid_read_timeout(handle_, buffer.data(), buffer.size(), timeoutMs);
    }

    // Some platforms pad the report to the device's output report length and count the padding.
    bool write(std::span<const std::uint8_t> report) override {
        return hid_write(handle_, report.data(), report.size()) >= static_cast<int>(report.size());
    }

    std::string lastError() const override { return utf8(hid_error(handle_)); }

private:
    const std::shared_ptr<OpenNode> node_;
    hid_device* const handle_;
};

#ifdef __linux__
// The descriptors of this process that are open on the node at `path`.
std::set<int> descriptorsOn(const std::string& path) {
    std::set<int> found;
    std::error_code error;
    const std::filesystem::path node = std::filesystem::canonical(path, error);
    if (error) return found;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end;
         !error && entry != end; entry.increment(error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry->path(), linkError) != node) continue;
        const std::string name = entry->path().filename().string();
        int descriptor = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), descriptor).ec == std::errc())
            found.insert(descriptor);
    }
    return found;
}

// The one descriptor that is in `after` and not in `before`; -1 when there is not exactly one.
int addedDescriptor(const std::set<int>& before, const std::set<int>& after) {
    std::vector<int> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    return added.size() == 1 ? added.front() : -1;
}

// A reading handle whose read waits on hidapi's own descriptor of the hidraw node, with no
// time-out, beside an eventfd that wakeRead() signals when the device closes. Only what the node
// says goes through hidapi's read, so that hidapi still tells a report from a device that has
// gone.
class WakeableHidapiHandle : public HidapiHandle {
public:
    // Takes over `wakeEvent`; `descriptor` stays hidapi's.
    WakeableHidapiHandle(std::shared_ptr<OpenNode> node, hid_device* handle, int descriptor,
                         int wakeEvent)
        : HidapiHandle(std::move(node), handle), descriptor_(descriptor), wakeEvent_(wakeEvent) {}
    ~WakeableHidapiHandle() override { ::close(wakeEvent_); }
    WakeableHidapiHandle(const WakeableHidapiHandle&) = delete;
    WakeableHidapiHandle& operator=(const WakeableHidapiHandle&) = delete;

    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        if (timeoutMs != 0 && !nodeReady(timeoutMs)) return 0;
        return HidapiHandle::read(buffer, 0);
    }

    bool readCanBeWoken() const override { return true; }

    // A write that finds the counter full fails, and can: a wake is pending then anyway.
    void wakeRead() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeEvent_, &one, sizeof one);
    }

private:
    // Waits up to `timeoutMs` (-1: no limit) for the node to have a report or an error, and
    // says whether it has; a wake is taken on the way. A wait that fails for any reason but a
    // signal leaves it to hidapi's read to say what is wrong.
    bool nodeReady(int timeoutMs) {
        std::array<pollfd, 2> watched{{{descriptor_, POLLIN, 0}, {wakeEvent_, POLLIN, 0}}};
        const int ready = ::poll(watched.data(), watched.size(), timeoutMs);
        if (ready < 0) return errno != EINTR;
        if ((watched[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t taken = ::read(wakeEvent_, &count, sizeof count);
        }
        return watched[0].revents != 0;
    }

    const int descriptor_;
    const int wakeEvent_;
};
#endif

// Opens the reading handle on the node at `path`. On Linux its read can be woken when hidapi's
// descriptor of the node is found: the one that the open added to this process's descriptors on
// the node (none other opens it meanwhile: the owning thread makes every open of the device).
// Where it is not found, hidapi's timed read serves.
std::unique_ptr<HidapiHandle> openReading(const std::shared_ptr<OpenNode>& node,
                                          const std::string& path) {
#ifdef __linux__
    const std::set<int> before = descriptorsOn(path);
    hid_device* const opened = node->open(path);
    if (opened == nullptr) return nullptr;
    const int descriptor = addedDescriptor(before, descriptorsOn(path));
    const int wakeEvent = descriptor < 0 ? -1 : ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeEvent >= 0)
        return std::make_unique<WakeableHidapiHandle>(node, opened, descriptor, wakeEvent);
    return std::make_unique<HidapiHandle>(node, opened);
#else
    hid_device* const opened = node->open(path);
    return opened == nullptr ? nullptr : std::make_unique<HidapiHandle>(node, opened);
#endif
}

// Whether the platform gives the device a second handle, for its writes. hidraw opens a node as
// often as asked, each open with a report queue of its own: the writing handle's, never read,
// fills up to the kernel's 64 reports and is then passed over. hidapi's other backends are left
// with one handle: on macOS hidapi opens a device for one handle alone.
constexpr bool SECOND_HANDLE =
#ifdef __linux__
    true;
#else
    false;
#endif

// The handle beside the reading one, which only writes; null when it cannot be opened.
std::unique_ptr<HidapiHandle> openWriting(const std::shared_ptr<OpenNode>& node,
                                          const std::string& path) {
    hid_device* const opened = node->open(path);
    return opened == nullptr ? nullptr : std::make_unique<HidapiHandle>(node, opened);
}
}  // namespace

HidapiDevice::HidapiDevice(DeviceInfo info, DeviceIds ids)
    : ReadingHidDevice(std::move(info)), ids_(ids) {}

// The lock is taken after hidapi's opens, so that no descriptor of the node that hidapi might
// open and close on the way lets go of it, and so that its own descriptor of the node is not
// taken for hidapi's. An open that fails on the way closes what it had opened as it returns.
PlatformHandles HidapiDevice::openHandles() {
    lockProblem_.clear();
    if (!hidapiReady()) return {};
    NodeClaim claim = NodeClaim::of(info().path);
    if (!claim.held()) {
        lockProblem_ = "its previous connection in this program is still closing";
        return {};
    }
    const auto node = std::make_shared<OpenNode>(std::move(claim));
    PlatformHandles handles{openReading(node, info().path), nullptr};
    if (!handles.reading) return {};
    if (SECOND_HANDLE) {
        handles.writing = openWriting(node, info().path);
        if (!handles.writing) return {};
    }
    if (node->lock().take(info().path)) return handles;
    lockProblem_ = node->lock().problem();
    return {};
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
    putInLayerOrder(devices);
    return devices;
}
