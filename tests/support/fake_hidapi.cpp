/*
 * Answers hidapi's C calls from one in-memory World that the control functions script. Enumeration
 * and opening look devices up there, while reads and writes sleep on its one condition variable
 * until input, an unplug, a release or a time-out lets them go on. One mutex guards the World, but
 * a handle's error string is changed outside it. The World lasts as long as the process, so a test
 * that needs a clean start calls reset() first.
 */
#include "fake_hidapi.h"

#include <fcntl.h>
#include <hidapi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

struct hid_device_ {
    std::string path;
    // The FIFO standing for the device node, open for reading and writing; -1 for other paths.
    int node = -1;
    // Replaced by every read and write, unguarded, as hidapi 0.13 does.
    wchar_t* lastError = nullptr;
    std::atomic<int> callsRunning{0};
};

namespace {

constexpr unsigned short ADAPTER_VENDOR = 0x16C0;
constexpr unsigned short ADAPTER_PRODUCT = 0x0482;

struct World {
    std::mutex mutex;
    // Wakes readers and writers alike, for input, unplugs, failing reads, started writes and
    // releases. Waiters with different conditions share it, so it takes notify_all: a single
    // wake-up could reach one whose condition is still false.
    std::condition_variable inputArrived;
    std::vector<std::string> listed;
    // Serial number and product string, by path.
    std::map<std::string, std::pair<std::wstring, std::wstring>> strings;
    std::map<std::string, fake_hidapi::Interface> interfaces;
    std::vector<std::string> unplugged;
    // One queue for all handles: a report goes to whichever read takes it first, and to no other.
    std::deque<std::vector<std::uint8_t>> input;
    std::vector<std::vector<std::uint8_t>> writes;
    std::wstring openFailure;
    std::wstring openNodeFailure;
    std::wstring globalError;
    bool shortWrites = false;
    int writeDelayMs = 0;
    bool writesHeld = false;
    int writesRunning = 0;
    bool readsFail = false;
    bool holdNextRead = false;
    bool readHeld = false;
    int writesStarted = 0;
    // The open handles, each once.
    std::vector<const hid_device*> handles;
    int overlaps = 0;
    int closesDuringCalls = 0;
};

World& world() {
    static World instance;
    return instance;
}

// hidapi's way of keeping the last error of a handle: every read and write clears it on entry
// and sets it on failure.
void replaceError(hid_device* device, const wchar_t* text) {
    // Frees the old text, so a pointer that hid_error gave for this handle is dead after the next
    // read or write on it.
    std::free(device->lastError);
    device->lastError = text == nullptr ? nullptr : wcsdup(text);
}

// Counts a call on the handle for as long as it runs.
class CallOnHandle {
public:
    // Relaxed, so that the count itself orders nothing between the threads that ThreadSanitizer
    // watches.
    explicit CallOnHandle(hid_device* device) : device_(device) {
        // fetch_add gives the count before this call, so the second of two simultaneous calls sees
        // 1 and adds one overlap. The mutex is taken here and is not recursive, so a caller must
        // create this object before it locks the World.
        if (device_->callsRunning.fetch_add(1, std::memory_order_relaxed) != 0) {
            std::lock_guard lock(world().mutex);
            ++world().overlaps;
        }
    }
    ~CallOnHandle() { device_->callsRunning.fetch_sub(1, std::memory_order_relaxed); }
    CallOnHandle(const CallOnHandle&) = delete;
    CallOnHandle& operator=(const CallOnHandle&) = delete;

private:
    hid_device* device_;
};

int countOf(int World::*count) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    return w.*count;
}

// hidapi leaves a string that a device does not have null.
wchar_t* copyOrNull(const std::wstring& text) {
    return text.empty() ? nullptr : wcsdup(text.c_str());
}

bool isUnplugged(const World& w, const std::string& path) {
    return std::find(w.unplugged.begin(), w.unplugged.end(), path) != w.unplugged.end();
}

// Keeps the read open until a write starts or the limit passes; `lock` holds the world's mutex.
void holdReadForAWrite(World& w, std::unique_lock<std::mutex>& lock) {
    // Cleared at once, so that one request holds one read. The wait lets go of the mutex, without
    // which no write could get in to end it, and compares with the count taken on entry, so
    // earlier writes do not end the hold.
    w.holdNextRead = false;
    w.readHeld = true;
    const int writesBefore = w.writesStarted;
    w.inputArrived.wait_for(lock, std::chrono::milliseconds(fake_hidapi::HELD_READ_LIMIT_MS),
                            [&] { return w.writesStarted != writesBefore; });
    w.readHeld = false;
}

bool isOpen(const World& w, const std::string& path) {
    return std::any_of(w.handles.begin(), w.handles.end(),
                       [&](const hid_device* handle) { return handle->path == path; });
}

// Makes every open FIFO node readable: something waits for its reader, which takes one byte
// when its read reports it. A node open on two handles is one pipe, which gets one byte, through
// the first handle's descriptor. `w`'s mutex is held.
void signalNodes(const World& w) {
    const char byte = 0;
    std::set<std::string> signalled;
    for (const hid_device* handle : w.handles) {
        // Handles without a FIFO are passed over, and insert() reports false for a path that
        // already had its byte.
        if (handle->node < 0 || !signalled.insert(handle->path).second) continue;
        [[maybe_unused]] const ssize_t written = ::write(handle->node, &byte, 1);
    }
}

// The read reports a report or an unplug: what signalNodes gave for it is taken.
void takeNodeSignal(const hid_device* device) {
    // The descriptor does not block, so a read that fails through failReads(), which puts no byte
    // in the FIFO, finds it empty and carries on.
    if (device->node < 0) return;
    char byte = 0;
    [[maybe_unused]] const ssize_t taken = ::read(device->node, &byte, 1);
}

int openIfFifo(const char* path) {
    struct stat status {};
    // Paths need not exist on disk, and some name plain files; both give -1. Opening a FIFO for
    // reading and writing does not wait for a second program at the other end, and O_NONBLOCK
    // keeps later reads and writes from stalling while the mutex is held.
    if (::stat(path, &status) != 0 || !S_ISFIFO(status.st_mode)) return -1;
    return ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

namespace fake_hidapi {

// Call it with no read or write running: it wakes no waiter, and a write still inside hid_write
// would take writesRunning from 0 to -1. Handles are only forgotten here, not freed, so their
// owner still has to close them.
void reset() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    w.listed.clear();
    w.strings.clear();
    w.interfaces.clear();
    w.unplugged.clear();
    w.input.clear();
    w.writes.clear();
    w.openFailure.clear();
    w.openNodeFailure.clear();
    w.shortWrites = false;
    w.writeDelayMs = 0;
    w.writesHeld = false;
    w.writesRunning = 0;
    w.readsFail = false;
    w.holdNextRead = false;
    w.readHeld = false;
    w.writesStarted = 0;
    w.overlaps = 0;
    w.closesDuringCalls = 0;
    w.handles.clear();
}

void plugIn(const std::string& path, const std::wstring& serialNumber, const std::wstring& product,
            Interface interface) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    w.listed.push_back(path);
    w.strings[path] = {serialNumber, product};
    w.interfaces[path] = interface;
    // Reads and writes fail by path for as long as it is in this list, so a device plugged in
    // again has to leave it.
    std::erase(w.unplugged, path);
}

void unplug(const std::string& path) {
    World& w = world();
    {
        std::lock_guard lock(w.mutex);
        std::erase(w.listed, path);
        w.unplugged.push_back(path);
        // Stays under the mutex because hid_close closes descriptors under it too; otherwise a
        // byte could go to a descriptor that has just been closed.
        signalNodes(w);
    }
    w.inputArrived.notify_all();
}

void failOpens(const std::wstring& reason) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    w.openFailure = reason;
}

void failOpensOfAnOpenNode(const std::wstring& reason) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    w.openNodeFailure = reason;
}

void sendInput(const std::vector<std::uint8_t>& report) {
    World& w = world();
    {
        std::lock_guard lock(w.mutex);
        w.input.push_back(report);
        // One byte for each report: after two reports the node holds two, and each read takes one
        // along with its report, so a poll still sees the second.
        signalNodes(w);
    }
    w.inputArrived.notify_all();
}

void setShortWrites(bool shortWrites) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    w.shortWrites = shortWrites;
}

void delayWrites(int milliseconds) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    w.writeDelayMs = milliseconds;
}

void holdWrites() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    w.writesHeld = true;
}

void releaseWrites() {
    World& w = world();
    {
        std::lock_guard lock(w.mutex);
        w.writesHeld = false;
    }
    w.inputArrived.notify_all();
}

int writesRunning() {
    return countOf(&World::writesRunning);
}

void failReads(bool fail) {
    World& w = world();
    {
        std::lock_guard lock(w.mutex);
        w.readsFail = fail;
    }
    w.inputArrived.notify_all();
}

void holdNextRead() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    w.holdNextRead = true;
}

bool readIsHeld() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    return w.readHeld;
}

std::vector<std::vector<std::uint8_t>> writes() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    return w.writes;
}

int openHandles() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    return static_cast<int>(w.handles.size());
}

int overlappingCalls() {
    return countOf(&World::overlaps);
}

int closesDuringCalls() {
    return countOf(&World::closesDuringCalls);
}

}  // namespace fake_hidapi

extern "C" {

int HID_API_EXPORT hid_init(void) {
    return 0;
}

int HID_API_EXPORT hid_exit(void) {
    return 0;
}

struct hid_device_info* HID_API_EXPORT hid_enumerate(unsigned short vendor_id,
                                                     unsigned short product_id) {
    if (vendor_id != ADAPTER_VENDOR || product_id != ADAPTER_PRODUCT) return nullptr;
    World& w = world();
    std::lock_guard lock(w.mutex);
    hid_device_info* first = nullptr;
    // Walks backwards because each entry is put in front of the list: for A then B, B goes in
    // first and A before it, which gives the caller A, B.
    for (auto path = w.listed.rbegin(); path != w.listed.rend(); ++path) {
        // calloc leaves the fields that are not set here zero or null, and it matches the free()
        // calls in hid_free_enumeration.
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        info->path = strdup(path->c_str());
        info->vendor_id = vendor_id;
        info->product_id = product_id;
        const auto& [serialNumber, product] = w.strings[*path];
        info->serial_number = copyOrNull(serialNumber);
        info->product_string = copyOrNull(product);
        const fake_hidapi::Interface& interface = w.interfaces[*path];
        info->interface_number = interface.number;
        info->usage_page = interface.usagePage;
        info->usage = interface.usage;
        info->next = first;
        first = info;
    }
    return first;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info* devs) {
    while (devs != nullptr) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

hid_device* HID_API_EXPORT hid_open_path(const char* path) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    const bool listed = std::find(w.listed.begin(), w.listed.end(), path) != w.listed.end();
    // A scripted failure is checked together with the listing and its reason wins, even for a path
    // that is not listed.
    if (!w.openFailure.empty() || !listed) {
        w.globalError = w.openFailure.empty() ? L"No such device" : w.openFailure;
        return nullptr;
    }
    // The first open of a node still succeeds; only one made while another handle has the same
    // path open is refused.
    if (!w.openNodeFailure.empty() && isOpen(w, path)) {
        w.globalError = w.openNodeFailure;
        return nullptr;
    }
    auto* device = new hid_device_;
    device->path = path;
    device->node = openIfFifo(path);
    w.handles.push_back(device);
    return device;
}

int HID_API_EXPORT hid_read_timeout(hid_device* dev, unsigned char* data, size_t length,
                                    int milliseconds) {
    const CallOnHandle call(dev);
    replaceError(dev, nullptr);
    World& w = world();
    std::unique_lock lock(w.mutex);
    if (w.holdNextRead) holdReadForAWrite(w, lock);
    // Checks the condition before sleeping, so waiting input is returned at once even with a
    // time-out of 0. A held read starts this wait, with its full time-out, only after the hold has
    // ended.
    w.inputArrived.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
        return isUnplugged(w, dev->path) || w.readsFail || !w.input.empty();
    });
    // Comes before the queue, so a device that has gone fails the read even when reports are still
    // waiting.
    if (isUnplugged(w, dev->path) || w.readsFail) {
        takeNodeSignal(dev);
        // Unlocked first so that the error string is replaced without the World's mutex, which
        // would otherwise order two overlapping calls and could hide their race from
        // ThreadSanitizer.
        lock.unlock();
        replaceError(dev, L"Input/output error");
        return -1;
    }
    int read = 0;
    if (!w.input.empty()) {
        takeNodeSignal(dev);
        const std::vector<std::uint8_t> report = std::move(w.input.front());
        w.input.pop_front();
        // A report longer than the buffer is cut and its rest is lost: 8 bytes read into 4 return
        // 4. With no report in time the result stays 0.
        read = static_cast<int>(std::min(report.size(), length));
        std::memcpy(data, report.data(), static_cast<std::size_t>(read));
    }
    return read;
}

int HID_API_EXPORT hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    const CallOnHandle call(dev);
    replaceError(dev, nullptr);
    World& w = world();
    std::unique_lock lock(w.mutex);
    // Counted and announced before the delay and the hold, so that a held read ends as soon as the
    // write begins, not when it finishes.
    ++w.writesStarted;
    w.inputArrived.notify_all();
    ++w.writesRunning;
    // The delay is a wait and not a sleep: it frees the mutex for other calls, and an unplug cuts
    // it short.
    w.inputArrived.wait_for(lock, std::chrono::milliseconds(w.writeDelayMs),
                            [&] { return isUnplugged(w, dev->path); });
    w.inputArrived.wait(lock, [&] { return !w.writesHeld || isUnplugged(w, dev->path); });
    --w.writesRunning;
    // A write caught by an unplug fails and leaves no record in writes().
    if (isUnplugged(w, dev->path)) {
        lock.unlock();
        replaceError(dev, L"Broken pipe");
        return -1;
    }
    w.writes.emplace_back(data, data + length);
    // Only the returned count is short: 6 bytes given are recorded in full and reported as 5.
    return static_cast<int>(length) - (w.shortWrites ? 1 : 0);
}

void HID_API_EXPORT hid_close(hid_device* dev) {
    World& w = world();
    {
        std::lock_guard lock(w.mutex);
        if (dev->callsRunning != 0) ++w.closesDuringCalls;
        // Taken off the list before the handle is deleted, all under the mutex, so that
        // signalNodes and isOpen do not meet a handle that has gone.
        std::erase(w.handles, dev);
        if (dev->node >= 0) ::close(dev->node);
    }
    std::free(dev->lastError);
    delete dev;
}

const wchar_t* HID_API_EXPORT_CALL hid_error(hid_device* dev) {
    // Null when the last read or write on the handle did not fail. Without a handle, the text is
    // that of the last failed open and is valid until another open fails.
    if (dev != nullptr) return dev->lastError;
    World& w = world();
    std::lock_guard lock(w.mutex);
    return w.globalError.c_str();
}

}  // extern "C"
