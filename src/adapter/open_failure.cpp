#include "open_failure.h"

#include <system_error>

#include "udev_rule.h"

namespace {

bool isPermissionProblem(const std::string& reason) {
    return reason.find("Permission denied") != std::string::npos ||
           reason.find("Operation not permitted") != std::string::npos;
}

const char* const MORE_HELP = "; man shifterctl and shifterctl doctor tell more";

}  // namespace

std::optional<std::string> installedUdevRule(const std::filesystem::path& root) {
    for (const char* folder : UDEV_RULE_FOLDERS) {
        const std::string rule = std::string(folder) + "/" + UDEV_RULE_NAME;
        std::error_code error;
        if (std::filesystem::exists(root / rule.substr(1), error)) return rule;
    }
    return std::nullopt;
}

std::string udevRuleInstallCommand() {
    return std::string("echo '") + UDEV_RULE + "' | sudo tee " + UDEV_RULE_FOLDERS.front() + "/" +
           UDEV_RULE_NAME;
}

std::string explainOpenFailure(const std::string& path, const std::string& reason,
                               const std::filesystem::path& root) {
    std::string explanation = "cannot open the adapter at " + path + ": " + reason;
    if (!isPermissionProblem(reason)) return explanation;
    const std::string reload =
        std::string("reload udev (") + UDEV_RELOAD_COMMAND + ") and plug the adapter in again";
    if (const std::optional<std::string> rule = installedUdevRule(root))
        return explanation + "; this user may not open it although the udev rule " + *rule +
               " is installed: " + reload + MORE_HELP;
    return explanation + "; this user may not open it: install the udev rule (" +
           udevRuleInstallCommand() + "), " + reload + MORE_HELP;
}
