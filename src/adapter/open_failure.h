#pragma once
// Why the adapter was found but could not be opened, said so that the user can act on it. On
// Linux the usual reason is that the user may not open the adapter's /dev/hidraw node.

#include <string>

// One line: the device path, the platform's reason and, for a permission problem, the fix.
std::string explainOpenFailure(const std::string& path, const std::string& reason);
