#pragma once
// The HID access layer over hidapi. Each open device has one reader thread that waits for input
// reports with a short timeout, so that close() can stop it promptly; the thread touches nothing
// but the device handle and the callback.

#include <atomic>
#include <string>
#include <thread>

#include "hid_access.h"

struct hid_device_;

class HidapiDevice : public HidDevice {
public:
    // `path` is the platform path that the enumeration under these ids gave for the device.
    HidapiDevice(std::string path, std::uint16_t vendorId, std::uint16_t productId);
    ~HidapiDevice() override;
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    bool open() override;
    bool setInputReportCallback(InputReportCallback callback) override;
    bool isPluggedIn() const override;
    bool send(const protocol::OutputReport& report) override;
    void close() override;

private:
    void readUntilStopped(const InputReportCallback& callback);
    bool pathIsListed() const;

    std::string path_;
    std::uint16_t vendorId_;
    std::uint16_t productId_;
    hid_device_* handle_ = nullptr;
    std::thread reader_;
    std::atomic<bool> stopReading_{false};
    // Set by the reader when a read fails, which is how hidapi tells that the device has gone.
    std::atomic<bool> readFailed_{false};
};

class HidapiAccess : public HidAccess {
public:
    HidapiAccess();
    std::vector<std::unique_ptr<HidDevice>> listDevices(std::uint16_t vendorId,
                                                        std::uint16_t productId) override;
};
