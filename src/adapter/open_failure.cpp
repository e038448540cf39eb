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

// This command, like the advice to reload udev below, is appended piece by piece rather than
// summed from a short literal: GCC 12 at -O2, with the standard headers precompiled, reports the
// sum's copy into the grown string as out of bounds (a false -Warray-bounds, which -Werror makes
// an error in the release build).
std::string udevRuleInstallCommand() {
    std::string command = "echo '";
    command.append(UDEV_RULE).append("' | sudo tee ").append(UDEV_RULE_FOLDERS.front());
    command.append("/").append(UDEV_RULE_NAME);
    return command;
}

std::string explainOpenFailure(const std::string& path, const std::string& reason,
                               const std::filesystem::path& root) {
    std::string explanation = "cannot open the adapter at " + path + ": " + reason;
    if (!isPermissionProblem(reason)) return explanation;
    std::string reload = "reload udev (";
    reload.append(UDEV_RELOAD_COMMAND).append(") and plug the adapter in again");
    if (const std::optional<std::string> rule = installedUdevRule(root))
        return explanation + "; this user may not open it although the udev rule " + *rule +
               " is installed: " + reload + MORE_HELP;
    return explanation + "; this user may not open it: install the udev rule (" +
           udevRuleInstallCommand() + "), " + reload + MORE_HELP;
}
