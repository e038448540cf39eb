#pragma once
// The HID access layer over hidapi: one small backend behind the lifecycle of an open device that
// every backend shares (reading_device.h). On Linux (hidraw) an open device has two hidapi
// handles on its node, one that reads and one that writes; elsewhere one. An open device holds
// the adapter's lock (device_lock.h) until its last handle is closed: a node that another program
// holds does not open, and the open failure says who holds it. Used like the HidDevice it is, on
// one thread; its handles are its threads'.

#include <string>
#include <utility>

#include "device_lock.h"
#include "reading_device.h"

class HidapiDevice : public ReadingHidDevice {
public:
    // `info.path` is the platform path that the enumeration under these ids gave for the device.
    HidapiDevice(DeviceInfo info, DeviceIds ids);
    HidapiDevice(std::string path, DeviceIds ids)
        : HidapiDevice(DeviceInfo{std::move(path), {}, {}}, ids) {}

protected:
    PlatformHandles openHandles() override;
    std::string openFailureReason() const override;
    bool isListed() const override;

private:
    DeviceIds ids_;
    std::string lockProblem_;  // why the last open could not take the lock
};

class HidapiAccess : public HidAccess {
public:
    HidapiAccess();
    std::vector<std::unique_ptr<HidDevice>> listDevices(DeviceIds ids) override;
};
