#pragma once
// The HID access layer as shifterctl's adapter link uses it: the devices of the layer underneath,
// each write marked for the interruption handlers (a write that blocks does not keep a listening
// command from hearing Ctrl-C), each reader thread started with the stop signals kept off it.
// Used on one thread, like the layer it wraps.

#include <memory>
#include <optional>

#include "adapter/hid_access.h"

// How the writes to the devices went.
struct WriteCounts {
    int worked = 0;
    int failed = 0;
    std::optional<bool> firstWorked;  // none until the first write
};

class WatchedHidAccess : public HidAccess {
public:
    explicit WatchedHidAccess(HidAccess& inner) : inner_(inner) {}
    std::vector<std::unique_ptr<HidDevice>> listDevices(DeviceIds ids) override;

    // The writes of every device this layer listed, so far.
    const WriteCounts& writeCounts() const { return *counts_; }

private:
    HidAccess& inner_;
    // Shared with the devices, which may outlive this layer.
    std::shared_ptr<WriteCounts> counts_ = std::make_shared<WriteCounts>();
};
