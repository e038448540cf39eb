#pragma once
// Why the adapter was found but could not be opened, said so that the user can act on it, in
// one line. On Linux the usual reason is that the user may not open the adapter's /dev/hidraw
// node; the advice then fits the system as it stands: with the adapter's udev rule installed it
// names the rule and the commands that apply it, without it the one command that installs it.
// Pure functions over the file system below a root folder ("/" for the real system, so that a
// test can lay out a system of its own); any thread.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

// Where udev reads rules: the administrator's folder, then the packages'.
inline constexpr std::array<const char*, 2> UDEV_RULE_FOLDERS{"/etc/udev/rules.d",
                                                              "/usr/lib/udev/rules.d"};
inline constexpr const char* UDEV_RELOAD_COMMAND =
    "sudo udevadm control --reload-rules && sudo udevadm trigger";

// The adapter's rule file as the system names it
// ("/usr/lib/udev/rules.d/60-shifter-adapter.rules"), if one of the rule folders holds it.
std::optional<std::string> installedUdevRule(const std::filesystem::path& root = "/");

// One command that installs the rule, wherever the program runs from: the rule's text goes
// into the administrator's folder.
std::string udevRuleInstallCommand();

// The device path, the platform's reason and, for a permission problem, the fix.
std::string explainOpenFailure(const std::string& path, const std::string& reason,
                               const std::filesystem::path& root = "/");
