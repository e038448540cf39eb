/*
 * Presents a virtual HID device to the Linux kernel by exchanging uhid_event structures over one
 * /dev/uhid descriptor. The constructor opens the descriptor, plugIn creates the device on it, and
 * only then does sendInput pass reports on. Unplugging destroys the device but keeps the
 * descriptor, so plugIn can follow again. Kernel events come back through readEvent, and
 * outputReportFromUhid brings the bytes of an output event into the protocol's form. pluggedIn_
 * follows the create and destroy events that were written in full.
 */
#include "uhid_adapter.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// One application collection of `usagePage` (its items) and `usage`: the input report, then the
// 5-byte output report, each a field of bytes with `fieldUsage`.
std::vector<std::uint8_t> collectionDescriptor(std::vector<std::uint8_t> usagePage,
                                               std::uint8_t usage, std::uint8_t fieldUsage,
                                               std::size_t inputSize) {
    std::vector<std::uint8_t> descriptor = std::move(usagePage);
    // Report size and logical range are global items, so they hold for the output report too; the
    // usage is a local item, which the input item uses up, and so is given again. The maximum 255
    // takes the two-byte form FF 00, because a one-byte FF would read as -1. The input count has
    // one byte, so inputSize must not exceed 255.
    descriptor.insert(
        descriptor.end(),
        {
            0x09, usage,  // usage
            0xA1, 0x01,   // collection (application)
            0x15, 0x00,   //   logical minimum (0)
            0x26, 0xFF,
            0x00,                                        //   logical maximum (255)
            0x75, 0x08,                                  //   report size (8 bits)
            0x95, static_cast<std::uint8_t>(inputSize),  //   report count
            0x09, fieldUsage,                            //   usage
            0x81, 0x02,                                  //   input (data, variable, absolute)
            0x95, static_cast<std::uint8_t>(protocol::OUTPUT_REPORT_SIZE - 1),  // report count
            0x09, fieldUsage,                                                   //   usage
            0x91, 0x02,  //   output (data, variable, absolute)
            0xC0,        // end collection
        });
    return descriptor;
}

// The adapter's: vendor usage page 0xFF00, usage 1.
std::vector<std::uint8_t> reportDescriptor(std::size_t inputSize) {
    // Item 0x06 carries two data bytes, low byte first: 00 FF is page 0xFF00.
    return collectionDescriptor({0x06, 0x00, 0xFF}, 0x01, 0x01, inputSize);
}

// A joystick's with the same report sizes: generic desktop, joystick, the X axis.
std::vector<std::uint8_t> joystickDescriptor(std::size_t inputSize) {
    return collectionDescriptor({0x05, 0x01}, 0x04, 0x30, inputSize);
}

// Into a zeroed field of `room` bytes, which keeps its last byte 0.
void copyText(__u8* to, std::size_t room, const char* text) {
    std::copy_n(text, std::min(std::strlen(text), room - 1), reinterpret_cast<char*>(to));
}
}  // namespace

std::optional<protocol::OutputReport> outputReportFromUhid(std::span<const std::uint8_t> data) {
    constexpr std::size_t withoutId = protocol::OUTPUT_REPORT_SIZE - 1;
    if (data.size() == protocol::OUTPUT_REPORT_SIZE && data[0] == 0) data = data.subspan(1);
    if (data.size() != withoutId) return std::nullopt;
    // Byte 0 stays 0 as the report id, so the 5-byte and 6-byte forms of a report give the same
    // result.
    protocol::OutputReport report{};
    std::copy(data.begin(), data.end(), report.begin() + 1);
    return report;
}

std::vector<std::uint8_t> uhidInputReport(const InputBytes& report, std::size_t size) {
    std::vector<std::uint8_t> data(size, 0);
    // The guard keeps size() - 1 from wrapping round on an empty report. A 9-byte report with size
    // 8 gives its bytes 1 to 8; with size 64, 56 zeros follow them.
    if (report.size() > 1)
        std::copy_n(report.begin() + 1, std::min(report.size() - 1, size), data.begin());
    return data;
}

UhidAdapter::UhidAdapter(std::size_t inputSize, Interface interface, std::string phys)
    : inputSize_(inputSize), interface_(interface), phys_(std::move(phys)) {
    descriptor_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (descriptor_ < 0) error_ = std::string("cannot open /dev/uhid: ") + std::strerror(errno);
}

UhidAdapter::~UhidAdapter() {
    if (descriptor_ < 0) return;
    // The result is not looked at: the descriptor is closed either way.
    unplug();
    ::close(descriptor_);
}

bool UhidAdapter::plugIn() {
    // One descriptor carries one device at a time, so a repeated call succeeds without a second
    // create event.
    if (pluggedIn_) return true;
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& create = event.u.create2;
    const bool joystick = interface_ == Interface::Joystick;
    copyText(create.name, sizeof create.name,
             joystick ? "Shifter adapter joystick (virtual)" : "Shifter adapter (virtual)");
    copyText(create.phys, sizeof create.phys, phys_.c_str());
    copyText(create.uniq, sizeof create.uniq, "UHID0001");
    const std::vector<std::uint8_t> descriptor =
        joystick ? joystickDescriptor(inputSize_) : reportDescriptor(inputSize_);
    // The descriptor is 24 bytes plus the usage page item, 27 or 26 in all, well within rd_data;
    // rd_size tells the kernel where it ends.
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);
    create.rd_size = static_cast<__u16>(descriptor.size());
    create.bus = BUS_USB;
    create.vendor = protocol::VID;
    create.product = protocol::PID;
    pluggedIn_ = writeEvent(&event, sizeof event);
    return pluggedIn_;
}

bool UhidAdapter::unplug() {
    if (!pluggedIn_) return true;
    uhid_event event{};
    event.type = UHID_DESTROY;
    // After a failed write the device still counts as plugged in, so a later call tries again.
    pluggedIn_ = !writeEvent(&event, sizeof event);
    return !pluggedIn_;
}

bool UhidAdapter::sendInput(const InputBytes& report) {
    if (!pluggedIn_) return false;
    uhid_event event{};
    event.type = UHID_INPUT2;
    const std::vector<std::uint8_t> data = uhidInputReport(report, inputSize_);
    std::copy(data.begin(), data.end(), event.u.input2.data);
    event.u.input2.size = static_cast<__u16>(data.size());
    return writeEvent(&event, sizeof event);
}

std::optional<UhidAdapter::Event> UhidAdapter::readEvent() {
    uhid_event event{};
    if (::read(descriptor_, &event, sizeof event) <= 0) {
        error_ = std::string("cannot read /dev/uhid: ") + std::strerror(errno);
        return std::nullopt;
    }
    switch (event.type) {
        case UHID_START:
            return Event{Event::Started, {}};
        case UHID_STOP:
            return Event{Event::Stopped, {}};
        case UHID_OPEN:
            return Event{Event::Opened, {}};
        case UHID_CLOSE:
            return Event{Event::Closed, {}};
        case UHID_OUTPUT: {
            const uhid_output_req& output = event.u.output;
            // The 16-bit size could exceed the data array, so the cap keeps the copy inside it.
            const std::size_t size = std::min<std::size_t>(output.size, UHID_DATA_MAX);
            return Event{Event::Output, {output.data, output.data + size}};
        }
        default:
            return Event{Event::Other, {}};
    }
}

bool UhidAdapter::writeEvent(const void* event, std::size_t size) {
    // uhid takes one whole event per write, so a short count is a failure too. Success leaves an
    // older error_ text in place.
    if (::write(descriptor_, event, size) == static_cast<ssize_t>(size)) return true;
    error_ = std::string("cannot write /dev/uhid: ") + std::strerror(errno);
    return false;
}
