#pragma once
// The HID access layer over hidapi: one small backend behind the reader lifecycle that every
// backend shares.

#include <string>

#include "reading_device.h"

struct hid_device_;

class HidapiDevice : public ReadingHidDevice {
public:
    // `path` is the platform path that the enumeration under these ids gave for the device.
    HidapiDevice(std::string path, DeviceIds ids);
    ~HidapiDevice() override;

    std::string openError() const override { return openError_; }
    std::string path() const override { return path_; }

protected:
    bool openHandle() override;
    int readReport(std::span<std::uint8_t> buffer, int timeoutMs) override;
    bool writeReport(std::span<const std::uint8_t> report) override;
    void closeHandle() override;
    bool isListed() const override;

private:
    std::string path_;
    DeviceIds ids_;
    hid_device_* handle_ = nullptr;
    std::string openError_;
};

class HidapiAccess : public HidAccess {
public:
    HidapiAccess();
    std::vector<std::unique_ptr<HidDevice>> listDevices(DeviceIds ids) override;
};
