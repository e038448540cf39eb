#pragma once
// The HID access layer: the one place that knows how the platform reaches a USB HID device. It
// speaks bytes only. Input reports reach the callback with the report-id byte first (0 for a
// device without report ids), so that byte positions match the protocol's report layouts.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

using InputReportCallback = std::function<void(std::span<const std::uint8_t> report)>;
// Told, on the device's thread that made the send, whether it worked, once the send has returned.
using SendDone = std::function<void(bool sent)>;

// What the platform tells about a listed device without opening it. Strings are UTF-8; a
// device that has no serial number or product string gives an empty one. A composite USB device
// is listed once per HID interface (on Windows, once per top-level collection), each with the
// same ids and serial number; the interface number, usage page and usage tell them apart.
struct DeviceInfo {
    std::string path;  // the platform's path ("/dev/hidraw3" on Linux), unique among listed devices
    std::string serialNumber;
    std::string product;
    int interfaceNumber = -1;  // the USB interface; -1 when the platform does not say
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

// A vendor-defined usage page (0xFF00..0xFFFF), which the adapter's interface has.
constexpr bool isVendorUsagePage(std::uint16_t usagePage) {
    return usagePage >= 0xFF00;
}
// A vendor-defined interface: where the adapter speaks its protocol. A joystick, keyboard or
// mouse interface beside it takes the adapter's reports and never answers.
constexpr bool isVendorDefined(const DeviceInfo& info) {
    return isVendorUsagePage(info.usagePage);
}

// One listed device. Created unopened; every call is made on one thread (the GUI thread in the
// window). An open device has threads of its own that make every call on the platform's handles:
// a reader for the input reports and, where the platform gives a second handle, a writer for the
// output reports handed to it (else the reader sends them between two reads), so that the thread
// that owns the device never waits for the device, and a slow write does not stop the reads.
class HidDevice {
public:
    static constexpr int CLOSE_WAIT_MS = 250;

    virtual ~HidDevice() = default;

    virtual bool open() = 0;
    // Why the last open() failed, in the platform's words ("Permission denied"); empty while
    // none has failed.
    virtual std::string openError() const = 0;
    // Starts delivering input reports to `callback`, on the device's reader thread. The callback
    // must stay callable until close() returns.
    virtual bool setInputReportCallback(InputReportCallback callback) = 0;
    virtual bool isPluggedIn() const = 0;
    // Why reading stopped although the device is still listed, in the platform's words
    // ("Input/output error"); empty while reading goes on, or when the device was unplugged.
    virtual std::string readFailure() const = 0;
    // Hands one output report, report-id byte first, to the device's thread that sends, which
    // sends it after those handed over before and then calls `done` with whether the platform took
    // it. Returns at once. False, and `done` never called, when the device cannot take a report:
    // not open, gone or closing. A send queued when the device goes is reported false. A send
    // that has not returned when close() returns is never reported. The input report that
    // answers a send may reach the callback before `done` is called: the reader and the writer
    // run apart.
    virtual bool send(std::span<const std::uint8_t> report, SendDone done) = 0;
    // Stops the device's threads, which release the handles. Returns within CLOSE_WAIT_MS
    // whatever the device does: a thread held in a send past that is left to end, and release its
    // handle, by itself, calling nothing of the caller's. Safe to call again.
    virtual void close() = 0;
    // What the enumeration said about the device; callable from any thread.
    virtual const DeviceInfo& info() const = 0;
};

// Which devices a connection looks for.
struct DeviceIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

class HidAccess {
public:
    virtual ~HidAccess() = default;
    // The devices with these ids, in the layer's order (putInLayerOrder); each comes back
    // unopened.
    virtual std::vector<std::unique_ptr<HidDevice>> listDevices(DeviceIds ids) = 0;
};

// The layer's order, which every backend gives its list: the vendor-defined interfaces first,
// then the others, each group in the platform's order, so that the first entry is the one the
// adapter answers on. A path the platform lists twice (hidapi lists a node once per top-level
// collection) stays only at its first place. A device with one interface keeps its place.
void putInLayerOrder(std::vector<std::unique_ptr<HidDevice>>& devices);
