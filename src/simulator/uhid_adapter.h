#pragma once
// The simulated adapter on the kernel's HID stack: a uhid device with the adapter's USB ids and
// report layout, which the kernel exposes as /dev/hidrawN exactly as it does the USB adapter, so
// that hidapi's hidraw backend lists, opens, reads and writes it. It carries bytes only; what the
// adapter stores and answers is its device model (adapter_model.h), which the program that owns
// this device (uhid_adapter_main.cpp) drives.
//
// The report descriptor has a vendor usage page and no report ids: input reports of 8 bytes (or
// 64, as boards with raw HID send them, the rest zero) and output reports of 5 bytes. A composite
// adapter also shows the shifter to games as a joystick: a second device with the same ids and
// serial number and a joystick's descriptor, which takes output reports and never answers.
//
// One thread: not thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adapter/protocol.h"
#include "adapter_model.h"

// An output report as uhid hands it over: hidraw passes the report-id byte 0 in front (6 bytes),
// where a USB stack strips it (5 bytes); both are taken. Null for any other length or id.
std::optional<protocol::OutputReport> outputReportFromUhid(std::span<const std::uint8_t> data);

// A report of the model (report-id byte first) as the device sends it: without the report-id
// byte, cut or padded with zeros to `size` bytes.
std::vector<std::uint8_t> uhidInputReport(const InputBytes& report, std::size_t size);

class UhidAdapter {
public:
    static constexpr std::size_t SHORT_INPUT_SIZE = 8;
    static constexpr std::size_t LONG_INPUT_SIZE = 64;

    // What the kernel told the device.
    struct Event {
        enum Kind { Started, Stopped, Opened, Closed, Output, Other } kind = Other;
        std::vector<std::uint8_t> data;  // an output report's bytes, as they came
    };

    enum class Interface { VendorDefined, Joystick };

    // Opens /dev/uhid; error() says why when it could not. `phys` is what the kernel shows as
    // the device's HID_PHYS: "uhid", or for one interface of a composite adapter "uhid/input1".
    UhidAdapter(std::size_t inputSize, Interface interface = Interface::VendorDefined,
                std::string phys = "uhid");
    ~UhidAdapter();
    UhidAdapter(const UhidAdapter&) = delete;
    UhidAdapter& operator=(const UhidAdapter&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    const std::string& error() const { return error_; }

    // Creates the HID device (UHID_CREATE2): a new /dev/hidrawN appears.
    bool plugIn();
    // Destroys it (UHID_DESTROY): its node goes, and reads on it fail.
    bool unplug();
    bool isPluggedIn() const { return pluggedIn_; }

    bool sendInput(const InputBytes& report);
    // Reads the next event; call when the descriptor is readable. Null when the read failed.
    std::optional<Event> readEvent();

private:
    bool writeEvent(const void* event, std::size_t size);

    int descriptor_ = -1;
    std::size_t inputSize_;
    Interface interface_;
    std::string phys_;
    bool pluggedIn_ = false;
    std::string error_;
};
