#pragma once
// shifterctl doctor: why the adapter cannot be used, read from the system as it stands. Is it on
// the bus (the kernel's hidraw devices under /sys), which /dev/hidraw* node it has, that node's
// owner, mode and ACL, whether this user can open it, whether the adapter's udev rule is
// installed, and the exact commands that fix what is wrong. Linux only; one thread.
//
// Everything is read below a root folder, "/" for the real system, so that a test can lay out a
// system of its own; how a node is examined and whether it can be opened are seams as well.

#include <QString>
#include <QTextStream>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "cli/exit_codes.h"

// One entry of a POSIX access control list.
struct AclEntry {
    enum class Tag { UserOwner, User, GroupOwner, Group, Mask, Other };
    Tag tag;
    std::uint32_t id;           // the user or group id of a User or Group entry
    std::uint16_t permissions;  // 4 read, 2 write, 1 execute
    friend bool operator==(const AclEntry&, const AclEntry&) = default;
};

// The entries of a "system.posix_acl_access" extended attribute; empty when it is malformed.
std::vector<AclEntry> parsePosixAcl(std::span<const std::uint8_t> attribute);

struct NodeStatus {
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t mode = 0;     // permission bits, 07777
    std::vector<AclEntry> acl;  // empty: no ACL
};

// What stat and the ACL attribute say of a node; none when it does not exist.
std::optional<NodeStatus> examineNode(const std::filesystem::path& node);
// Whether this process may open the node for reading and writing.
bool canOpenForReadAndWrite(const std::filesystem::path& node);

struct DoctorSystem {
    std::filesystem::path root = "/";
    std::function<std::optional<NodeStatus>(const std::filesystem::path&)> examine = examineNode;
    std::function<bool(const std::filesystem::path&)> canOpen = canOpenForReadAndWrite;
};

// Prints the findings as text, or with `json` as a "shifter-doctor" document.
ExitCode runDoctor(const DoctorSystem& system, QTextStream& out, bool json);
