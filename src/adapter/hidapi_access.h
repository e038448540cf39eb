#pragma once
// The HID access layer over hidapi: one small backend behind the I/O-thread lifecycle that every
// backend shares. An open handle holds the adapter's lock (device_lock.h): a node that another
// program holds does not open, and the open failure says who holds it.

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
    std::unique_ptr<PlatformHandle> openHandle() override;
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
