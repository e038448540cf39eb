#pragma once
// The HID access layer over hidapi: one small backend behind the I/O-thread lifecycle that every
// backend shares.

#include <string>
#include <utility>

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
};

class HidapiAccess : public HidAccess {
public:
    HidapiAccess();
    std::vector<std::unique_ptr<HidDevice>> listDevices(DeviceIds ids) override;
};
