#pragma once
// One send through a device's thread that sends, waited for: for tests of a device on its own,
// where no link carries the send's report back to the GUI thread. False when the device does not
// take the report, or when the send has not returned within five seconds.

#include <chrono>
#include <future>
#include <memory>
#include <span>

#include "adapter/hid_access.h"

inline bool sendAndWait(HidDevice& device, std::span<const std::uint8_t> report) {
    auto outcome = std::make_shared<std::promise<bool>>();
    std::future<bool> returned = outcome->get_future();
    if (!device.send(report, [outcome](bool sent) { outcome->set_value(sent); })) return false;
    return returned.wait_for(std::chrono::seconds(5)) == std::future_status::ready &&
           returned.get();
}
