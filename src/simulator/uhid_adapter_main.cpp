// shifter-uhid-adapter: the simulated adapter's device model on the kernel's HID stack, for
// running both programs through hidapi's hidraw backend without hardware (the kernel HID stack
// test, scripts/test-kernel-hid.sh). Needs write access to /dev/uhid; not installed.
//
//   shifter-uhid-adapter [--long-reports] [--interval-ms N] [--joystick-first]
//
// --long-reports: 64-byte input reports instead of 8. --interval-ms: the time between two
// position reports (default 20; 0 sends none). --joystick-first: a composite adapter, whose
// joystick interface (same ids and serial number) is created, and so listed, before the
// vendor-defined one; it takes output reports, logged as "joystick output ...", and answers none.
//
// Commands, one a line on standard input:
//   plug / unplug      creates / destroys the HID device, or both of a composite adapter (a new
//                      /dev/hidrawN each time)
//   unplug-after-writes N  unplugs the device as soon as N more write reports (any report but a
//                      read or maintenance mode) have arrived, in the middle of a write sequence
//   shifter X Y G A B  the stick's position, the gear byte and the two button bytes
//   quit               (or the end of the input) unplugs and ends
// One line on standard output for every event, stamped with the seconds since the start:
//   plugged in, unplugged, started, stopped, opened, closed (what the kernel tells the device)
//   output 00 0a 02 bc 01 2c   an output report, its bytes as they arrived
//   stored gear-up=700 gear-down=300 left=300 right=370 seq-up=600 seq-down=400 model=27 autocal=0
//                              what the adapter stores: at the start and after every change
// The device is plugged in at the start.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "adapter_model.h"
#include "uhid_adapter.h"

namespace {

using Clock = std::chrono::steady_clock;

// " 00 0a 02": the bytes as they arrived.
std::string hexBytes(const std::vector<std::uint8_t>& data) {
    std::string text;
    char hex[4];
    for (const std::uint8_t byte : data) {
        std::snprintf(hex, sizeof hex, " %02x", byte);
        text += hex;
    }
    return text;
}

class VirtualAdapter {
public:
    VirtualAdapter(std::size_t inputSize, std::chrono::milliseconds interval, bool composite)
        : device_(inputSize, UhidAdapter::Interface::VendorDefined,
                  composite ? "uhid/input1" : "uhid"),
          interval_(interval) {
        if (composite)
            joystick_.emplace(inputSize, UhidAdapter::Interface::Joystick, "uhid/input0");
    }

    int run();

private:
    void log(const std::string& line) const;
    void logStored() const;
    bool plugIn();
    void unplug();
    void handleEvent(const UhidAdapter::Event& event);
    void handleOutput(const std::vector<std::uint8_t>& data);
    void handleJoystickEvent();
    // False when the input has ended or said quit.
    bool handleCommands();
    bool handleCommand(const std::string& line);
    // Logs the first of a run of failed sends.
    void sendInput(const InputBytes& report);
    void sendPositionIfDue();
    int pollTimeoutMs() const;

    const Clock::time_point started_ = Clock::now();
    UhidAdapter device_;
    std::optional<UhidAdapter> joystick_;
    AdapterModel model_;
    const std::chrono::milliseconds interval_;
    Clock::time_point positionDue_ = Clock::now();
    int unplugAfterWrites_ = 0;
    bool lastSendFailed_ = false;
    std::string pendingInput_;
};

void VirtualAdapter::log(const std::string& line) const {
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    std::printf("%.6f %s\n", seconds, line.c_str());
    std::fflush(stdout);
}

void VirtualAdapter::logStored() const {
    const StoredValues& stored = model_.stored();
    const LinePositions& lines = stored.lines;
    std::ostringstream text;
    text << "stored gear-up=" << lines.gearUp << " gear-down=" << lines.gearDown
         << " left=" << lines.left << " right=" << lines.right << " seq-up=" << lines.seqUp
         << " seq-down=" << lines.seqDown << " model=" << int(stored.model)
         << " autocal=" << int(stored.autoCalibration);
    log(text.str());
}

bool VirtualAdapter::plugIn() {
    if (joystick_ && !joystick_->plugIn()) {
        log(joystick_->error());
        return false;
    }
    if (!device_.plugIn()) {
        log(device_.error());
        return false;
    }
    log("plugged in");
    return true;
}

void VirtualAdapter::unplug() {
    if (device_.unplug())
        log("unplugged");
    else
        log(device_.error());
    if (joystick_ && !joystick_->unplug()) log(joystick_->error());
}

// Nothing is sent to the joystick interface of a working program; what is, is logged.
void VirtualAdapter::handleJoystickEvent() {
    const std::optional<UhidAdapter::Event> event = joystick_->readEvent();
    if (!event || event->kind != UhidAdapter::Event::Output) return;
    log("joystick output" + hexBytes(event->data));
}

void VirtualAdapter::handleEvent(const UhidAdapter::Event& event) {
    switch (event.kind) {
        case UhidAdapter::Event::Started:
            return log("started");
        case UhidAdapter::Event::Stopped:
            return log("stopped");
        case UhidAdapter::Event::Opened:
            return log("opened");
        case UhidAdapter::Event::Closed:
            return log("closed");
        case UhidAdapter::Event::Output:
            return handleOutput(event.data);
        case UhidAdapter::Event::Other:
            return;
    }
}

void VirtualAdapter::handleOutput(const std::vector<std::uint8_t>& data) {
    log("output" + hexBytes(data));
    const std::optional<protocol::OutputReport> report = outputReportFromUhid(data);
    if (!report) return log("not an output report of this adapter");
    const StoredValues before = model_.stored();
    model_.store(*report);
    if (!(model_.stored() == before)) logStored();
    const InputBytes reply = model_.replyTo(*report);
    if (!reply.empty()) sendInput(reply);
    const std::uint8_t command = (*report)[1];
    const bool isWrite = command != protocol::CMD_READ && command != protocol::CMD_MAINTENANCE_MODE;
    if (isWrite && unplugAfterWrites_ > 0 && --unplugAfterWrites_ == 0) unplug();
}

bool VirtualAdapter::handleCommands() {
    char buffer[256];
    const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (length <= 0) return false;
    pendingInput_.append(buffer, static_cast<std::size_t>(length));
    std::size_t end;
    while ((end = pendingInput_.find('\n')) != std::string::npos) {
        const std::string line = pendingInput_.substr(0, end);
        pendingInput_.erase(0, end + 1);
        if (!handleCommand(line)) return false;
    }
    return true;
}

bool VirtualAdapter::handleCommand(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit") return false;
    if (command == "plug") {
        plugIn();
    } else if (command == "unplug") {
        unplug();
    } else if (command == "unplug-after-writes") {
        words >> unplugAfterWrites_;
    } else if (command == "shifter") {
        unsigned x = 0, y = 0, gear = 0, buttonsA = 0, buttonsB = 0;
        words >> x >> y >> gear >> buttonsA >> buttonsB;
        model_.setStick(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
        model_.setGearAndButtons(static_cast<std::uint8_t>(gear),
                                 static_cast<std::uint8_t>(buttonsA),
                                 static_cast<std::uint8_t>(buttonsB));
    } else if (!command.empty()) {
        log("unknown command: " + line);
    }
    return true;
}

void VirtualAdapter::sendInput(const InputBytes& report) {
    const bool failed = !device_.sendInput(report);
    if (failed && !lastSendFailed_) log(device_.error());
    lastSendFailed_ = failed;
}

void VirtualAdapter::sendPositionIfDue() {
    if (interval_.count() == 0 || Clock::now() < positionDue_) return;
    // A send that fell behind catches up on the time, not with a burst.
    positionDue_ = std::max(positionDue_ + interval_, Clock::now());
    if (device_.isPluggedIn()) sendInput(model_.positionReport({}));
}

int VirtualAdapter::pollTimeoutMs() const {
    if (interval_.count() == 0) return -1;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(positionDue_ - Clock::now()).count();
    return static_cast<int>(std::max<decltype(wait)>(wait, 0));
}

int VirtualAdapter::run() {
    if (!device_.isOpen()) {
        log(device_.error());
        return 1;
    }
    logStored();
    if (!plugIn()) return 1;
    for (;;) {
        pollfd watched[3] = {{device_.descriptor(), POLLIN, 0},
                             {STDIN_FILENO, POLLIN, 0},
                             {joystick_ ? joystick_->descriptor() : -1, POLLIN, 0}};
        if (::poll(watched, 3, pollTimeoutMs()) < 0) {
            log(std::string("poll failed: ") + std::strerror(errno));
            return 1;
        }
        if (watched[0].revents & POLLIN) {
            const std::optional<UhidAdapter::Event> event = device_.readEvent();
            if (!event) {
                log(device_.error());
                return 1;
            }
            handleEvent(*event);
        }
        if ((watched[1].revents & (POLLIN | POLLHUP)) && !handleCommands()) break;
        if (watched[2].revents & POLLIN) handleJoystickEvent();
        sendPositionIfDue();
    }
    unplug();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t inputSize = UhidAdapter::SHORT_INPUT_SIZE;
    int intervalMs = 20;
    bool composite = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--long-reports") {
            inputSize = UhidAdapter::LONG_INPUT_SIZE;
        } else if (argument == "--joystick-first") {
            composite = true;
        } else if (argument == "--interval-ms" && i + 1 < argc) {
            intervalMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: shifter-uhid-adapter [--long-reports] [--interval-ms N] "
                         "[--joystick-first]\n");
            return 2;
        }
    }
    VirtualAdapter adapter(inputSize, std::chrono::milliseconds(intervalMs), composite);
    return adapter.run();
}
