/*
 * Orders a device list and drops entries whose path repeats.
 */
#include "hid_access.h"

#include <algorithm>
#include <set>

void putInLayerOrder(std::vector<std::unique_ptr<HidDevice>>& devices) {
    std::stable_partition(
        devices.begin(), devices.end(),
        [](const std::unique_ptr<HidDevice>& device) { return isVendorDefined(device->info()); });
    // Partitioned first, so a path listed as joystick, then vendor-defined, keeps the
    // vendor-defined entry.
    std::set<std::string> seen;
    std::erase_if(devices, [&seen](const std::unique_ptr<HidDevice>& device) {
        return !seen.insert(device->info().path).second;
    });
}
