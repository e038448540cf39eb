#pragma once
// The HID access layer as a session's adapter link uses it: the devices of the layer underneath,
// with the outcome of the first send kept and each report traced when asked. Used on one thread,
// like the layer it wraps; the devices' threads that make the sends record the first one's outcome.

#include <atomic>
#include <memory>
#include <optional>

#include "adapter/hid_access.h"
#include "report_trace.h"

// How the first send to any of the devices went.
class FirstSend {
public:
    void record(bool worked);
    // Whether it worked; none until it has returned.
    std::optional<bool> worked() const;

private:
    enum First { NONE, WORKED, FAILED };
    std::atomic<int> first_{NONE};
};

class WatchedHidAccess : public HidAccess {
public:
    // With a trace, every report sent and received is traced.
    WatchedHidAccess(HidAccess& inner, std::shared_ptr<const ReportTrace> trace)
        : inner_(inner), trace_(std::move(trace)) {}
    std::vector<std::unique_ptr<HidDevice>> listDevices(DeviceIds ids) override;

    // The first send of the devices this layer listed.
    const FirstSend& firstSend() const { return *firstSend_; }

private:
    HidAccess& inner_;
    // Shared with the devices and their sends in flight, which may outlive this layer.
    std::shared_ptr<FirstSend> firstSend_ = std::make_shared<FirstSend>();
    std::shared_ptr<const ReportTrace> trace_;
};
