#pragma once
// The HID access layer over hidapi: one small backend behind the reader lifecycle that every
// backend shares. An open handle holds the adapter's lock (device_lock.h): a node that another
// program holds does not open, and the open failure says who holds it.

#include <string>
#include <utility>

#include "device_lock.h"
#include "reading_device.h"

struct hid_device_;

class HidapiDevice : public ReadingHidDevice {
public:
    // `info.path` is the platform path that the enumeration under these ids gave for the device.
    HidapiDevice(DeviceInfo info, DeviceIds ids);
    HidapiDevice(std::string path, DeviceIds ids)
        : HidapiDevice(DeviceInfo{std::move(path), {}, {}}, ids) {}
    ~HidapiDevice() override;

protected:
    bool openHandle() override;
    std::string openFailureReason() const override;
    int readReport(std::span<std::uint8_t> buffer, int timeoutMs) override;
    bool writeReport(std::span<const std::uint8_t> report) override;
    void closeHandle() override;
    bool isListed() const override;

private:
    DeviceIds ids_;
    hid_device_* handle_ = nullptr;
    // Held while the handle is open: one program at a time talks to the adapter.
    DeviceLock lock_;
    std::string lockProblem_;  // why the last open could not take the lock
};

class HidapiAccess : public HidAccess {
public:
    HidapiAccess();
    std::vector<std::unique_ptr<HidDevice>> listDevices(DeviceIds ids) override;
};
