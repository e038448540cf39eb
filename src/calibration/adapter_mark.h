#pragma once
// Which adapter a value was meant for, told apart from another unit plugged in after it: by its
// serial number, or, for an adapter without one, by its path and its identity reply together.
// Plain data; any thread.

#include <optional>
#include <string>

#include "adapter/hid_access.h"
#include "adapter/protocol.h"

struct AdapterMark {
    std::string serial;
    std::string path;
    // What it answered to the identity request; none while it has not answered.
    std::optional<protocol::AdapterIdentity> identity;

    static AdapterMark of(const DeviceInfo& info) { return {info.serialNumber, info.path, {}}; }

    // Whether the two surely are one adapter: the same serial number; or, both without one, the
    // same path and the same identity, both told. An adapter that cannot be told apart is
    // another.
    bool isSameAdapterAs(const AdapterMark& other) const;
    // "the adapter with serial SIM0000", "the adapter at /dev/hidraw0 (device code 7, firmware
    // 3)", or "... (which had not told its identity)".
    std::string described() const;
};
