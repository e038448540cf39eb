#include "open_failure.h"

namespace {
bool isPermissionProblem(const std::string& reason) {
    return reason.find("Permission denied") != std::string::npos ||
           reason.find("Operation not permitted") != std::string::npos;
}
}  // namespace

std::string explainOpenFailure(const std::string& path, const std::string& reason) {
    std::string explanation = "cannot open the adapter at " + path + ": " + reason;
    if (isPermissionProblem(reason))
        explanation +=
            "; this user may not open it: install the udev rule "
            "(sudo cp packaging/linux/60-shifter-adapter.rules /etc/udev/rules.d/), reload udev "
            "(sudo udevadm control --reload-rules && sudo udevadm trigger) and plug the adapter "
            "in again; see the README";
    return explanation;
}
