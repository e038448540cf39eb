/*
 * Finds out from sysfs, the device nodes and the udev rule folders why the adapter cannot be
 * opened, and reports it as text or JSON. runDoctor calls examine once, and the text, the JSON and
 * the exit code come from the same Findings, so they agree. examine collects the HID devices with
 * the adapter's ids, asks the functions of DoctorSystem about each node, and groups the interfaces
 * last, since choosing the used one needs the whole list. Paths are read below system.root but
 * shown without it. A file that cannot be read counts as empty.
 */
#include "doctor.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <array>
#include <system_error>

#include "adapter/hid_access.h"
#include "adapter/open_failure.h"
#include "adapter/protocol.h"
#include "cli/json_output.h"
#include "commands.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace fs = std::filesystem;

namespace {

// Layout of the attribute's value: a 4-byte version, then entries of 8 bytes each. Five entries
// make 4 + 5 * 8 = 44 bytes.
constexpr std::uint32_t ACL_XATTR_VERSION = 2;
constexpr std::size_t ACL_HEADER_SIZE = 4;
constexpr std::size_t ACL_ENTRY_SIZE = 8;
const char* const ACL_ATTRIBUTE = "system.posix_acl_access";

// Goes from the last byte to the first, so the first ends up lowest: E8 03 00 00 gives 0x03E8,
// 1000. The result holds four bytes; of a longer span the upper ones would be shifted out. An
// empty span gives 0.
std::uint32_t littleEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// The codes are single bits in the kernel's format, not a running number, so they cannot be cast
// to the enum. An unknown code gives none, which makes parsePosixAcl reject the whole list.
std::optional<AclEntry::Tag> aclTag(std::uint32_t code) {
    switch (code) {
        case 0x01:
            return AclEntry::Tag::UserOwner;
        case 0x02:
            return AclEntry::Tag::User;
        case 0x04:
            return AclEntry::Tag::GroupOwner;
        case 0x08:
            return AclEntry::Tag::Group;
        case 0x10:
            return AclEntry::Tag::Mask;
        case 0x20:
            return AclEntry::Tag::Other;
        default:
            return std::nullopt;
    }
}

// The path as the system names it, without the root a test may have put in front.
QString systemPath(const fs::path& relative) {
    // `relative` must not start with a slash, or the result would have two: "dev/hidraw3" becomes
    // "/dev/hidraw3".
    return QStringLiteral("/") + QString::fromStdString(relative.generic_string());
}

// Reads at most 64 KiB. A file that cannot be opened gives the same empty text as an empty one, so
// the callers find no ids in it and go on.
QString readText(const fs::path& file) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(input.read(64 * 1024));
}

// A HID device of the kernel that is the adapter, as /sys/class/hidraw tells of it: one
// interface of it, when the adapter is a composite USB device.
struct AdapterOnBus {
    QString name;  // "hidraw3"
    QString product;
    QString serial;
    // The USB device the interface belongs to ("usb-0000:00:14.0-1" of
    // "usb-0000:00:14.0-1/input1"); empty when the kernel does not say.
    QString device;
    std::optional<std::uint16_t> usagePage;  // of the first collection, from the descriptor
};

// The usage page the report descriptor sets first, walking its items; none when it sets none.
std::optional<std::uint16_t> firstUsagePage(const QByteArray& descriptor) {
    constexpr std::uint8_t LONG_ITEM = 0xFE;
    // The low two bits of a short item's prefix give its data size, where 3 stands for four bytes,
    // not three.
    constexpr std::array<int, 4> DATA_SIZES{0, 1, 2, 4};
    for (qsizetype at = 0; at < descriptor.size();) {
        const auto prefix = static_cast<std::uint8_t>(descriptor[at]);
        if (prefix == LONG_ITEM) {
            if (at + 1 >= descriptor.size()) return std::nullopt;
            // A long item has its data size in the byte after the prefix and a tag byte after
            // that, hence 3 plus the size. Its data must be skipped whole, or it would be read as
            // items.
            at += 3 + static_cast<std::uint8_t>(descriptor[at + 1]);
            continue;
        }
        const int size = DATA_SIZES[prefix & 0x03];
        // A global item (type 1) with tag 0: Usage Page.
        if ((prefix & 0xFC) == 0x04 && size > 0 && at + size < descriptor.size()) {
            std::uint32_t page = 0;
            // The data is little-endian, so the highest byte is taken first. For the item 06 00 FF
            // the size is 2, and the bytes FF and then 00 give page 0xFF00.
            for (int byte = size; byte >= 1; --byte)
                page = (page << 8) | static_cast<std::uint8_t>(descriptor[at + byte]);
            return static_cast<std::uint16_t>(page);
        }
        // One prefix byte and its data; this moves on by at least 1, so the walk ends even on a
        // damaged descriptor.
        at += 1 + size;
    }
    return std::nullopt;
}

QByteArray readBytes(const fs::path& file) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly)) return {};
    return input.read(4096);
}

// Takes the lines in whatever order they come, so the fields are gathered first and dropped at the
// end unless HID_ID matched. A text without HID_ID, such as that of an unreadable file, gives
// none.
std::optional<AdapterOnBus> adapterFromUevent(const QString& name, const QString& uevent) {
    AdapterOnBus adapter{name, {}, {}, {}, std::nullopt};
    bool isAdapter = false;
    for (const QString& line : uevent.split(u'\n')) {
        const QString key = line.section(u'=', 0, 0);
        // Everything after the first "=", so a value that contains "=" itself stays whole.
        const QString value = line.section(u'=', 1);
        if (key == QLatin1String("HID_ID")) {
            // Bus, vendor and product in hexadecimal: "0003:000016C0:00000482".
            const QStringList ids = value.split(u':');
            // The ids are compared as numbers, so leading zeros and letter case do not matter. A
            // part that is not hexadecimal converts to 0.
            isAdapter = ids.size() == 3 && ids[1].toUInt(nullptr, 16) == protocol::VID &&
                        ids[2].toUInt(nullptr, 16) == protocol::PID;
        } else if (key == QLatin1String("HID_NAME")) {
            adapter.product = value;
        } else if (key == QLatin1String("HID_UNIQ")) {
            adapter.serial = value;
        } else if (key == QLatin1String("HID_PHYS")) {
            // Cuts off "/input1", leaving what the interfaces of one USB device share;
            // groupInterfaces compares this text.
            adapter.device = value.section(u'/', 0, 0);
        }
    }
    return isAdapter ? std::optional(adapter) : std::nullopt;
}

// Skips the six letters of "hidraw". Sorting by the number puts hidraw9 before hidraw10, which
// sorting by text would not.
int hidrawNumber(const QString& name) {
    return name.mid(6).toInt();
}

std::vector<AdapterOnBus> adaptersOnBus(const fs::path& root) {
    std::vector<AdapterOnBus> adapters;
    std::error_code error;
    // With the error code, a missing folder gives an empty range instead of an exception, so a
    // system without hidraw devices simply has no adapters.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(root / "sys/class/hidraw", error)) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        std::optional<AdapterOnBus> adapter =
            adapterFromUevent(name, readText(entry.path() / "device/uevent"));
        if (!adapter) continue;
        adapter->usagePage = firstUsagePage(readBytes(entry.path() / "device/report_descriptor"));
        adapters.push_back(*adapter);
    }
    // A folder is listed in no particular order. Sorting keeps the output stable and makes the
    // first interface in groupInterfaces the one with the lowest number.
    std::sort(adapters.begin(), adapters.end(), [](const AdapterOnBus& a, const AdapterOnBus& b) {
        return hidrawNumber(a.name) < hidrawNumber(b.name);
    });
    return adapters;
}

// Both ids must stand on the same line, in either letter case, and a line commented out does not
// count. Other parts of the rule are not looked at, so this tells that a rule exists, not that it
// works.
bool mentionsAdapter(const QString& rules) {
    for (const QString& line : rules.split(u'\n')) {
        if (line.trimmed().startsWith(u'#')) continue;
        if (line.contains(QLatin1String("16c0"), Qt::CaseInsensitive) &&
            line.contains(QLatin1String("0482"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The rules files, as the system names them, that give the adapter a rule.
QStringList installedRules(const fs::path& root) {
    QStringList found;
    for (const char* systemFolder : UDEV_RULE_FOLDERS) {
        // The leading slash has to go: appending an absolute path to `root` would replace it, and
        // a test would read the real /etc instead of its own folder.
        const fs::path folder = fs::path(systemFolder).relative_path();
        std::error_code error;
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(root / folder, error))
            if (entry.path().extension() == ".rules") files.push_back(entry.path());
        // Sorted within each folder; the folders keep the order of UDEV_RULE_FOLDERS.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            if (mentionsAdapter(readText(file))) found << systemPath(folder / file.filename());
    }
    return found;
}

// getpwuid returns storage that a later call may overwrite, so the name is copied at once. An id
// without an account still gives a text, such as "uid 1001".
QString userName(std::uint32_t uid) {
#ifdef Q_OS_UNIX
    if (const passwd* entry = ::getpwuid(uid)) return QString::fromLocal8Bit(entry->pw_name);
#endif
    return QStringLiteral("uid %1").arg(uid);
}

QString groupName(std::uint32_t gid) {
#ifdef Q_OS_UNIX
    if (const group* entry = ::getgrgid(gid)) return QString::fromLocal8Bit(entry->gr_name);
#endif
    return QStringLiteral("gid %1").arg(gid);
}

QString thisUser() {
#ifdef Q_OS_UNIX
    return userName(static_cast<std::uint32_t>(::geteuid()));
#else
    return QStringLiteral("you");
#endif
}

// The usual three letters, from the bits 4, 2 and 1: 6 gives "rw-", 5 gives "r-x".
QString permissionText(std::uint16_t permissions) {
    return QString(permissions & 4 ? u'r' : u'-') + QString(permissions & 2 ? u'w' : u'-') +
           QString(permissions & 1 ? u'x' : u'-');
}

// The entries that give someone other than owner, group and others access: what uaccess adds.
QString aclText(const std::vector<AclEntry>& acl) {
    // Entries for the owner, the owning group, the mask and others are left out, so an ACL made of
    // these alone reads "none".
    QStringList named;
    for (const AclEntry& entry : acl) {
        if (entry.tag == AclEntry::Tag::User)
            named << QStringLiteral("user %1 %2")
                         .arg(userName(entry.id), permissionText(entry.permissions));
        else if (entry.tag == AclEntry::Tag::Group)
            named << QStringLiteral("group %1 %2")
                         .arg(groupName(entry.id), permissionText(entry.permissions));
    }
    return named.isEmpty() ? QStringLiteral("none") : named.join(QStringLiteral(", "));
}

QString describeAdapter(const AdapterOnBus& adapter) {
    QString text = adapter.name;
    if (!adapter.product.isEmpty()) text += QStringLiteral(" \"%1\"").arg(adapter.product);
    if (!adapter.serial.isEmpty()) text += QStringLiteral(", serial %1").arg(adapter.serial);
    return text;
}

// One adapter on the bus and what its node says.
struct AdapterFinding {
    AdapterOnBus adapter;
    QString node;                      // "/dev/hidraw3"
    std::optional<NodeStatus> status;  // none: the node is missing
    bool canOpen = false;
    // Whether the programs talk to this interface of its adapter: its vendor-defined one.
    bool used = true;
    // The interfaces of its adapter when it has several ("hidraw3, hidraw4"); else empty.
    QStringList interfaces = {};
};

// A descriptor that gave no usage page does not count as vendor-defined.
bool isVendorPage(const std::optional<std::uint16_t>& page) {
    return page && isVendorUsagePage(*page);
}

// Interfaces of one USB device, each with the others' names; the programs use the vendor-defined
// one, or the first when none is.
void groupInterfaces(std::vector<AdapterFinding>& findings) {
    for (AdapterFinding& finding : findings) {
        // An unknown device is no sign of kinship: without this check all interfaces with an empty
        // name would be taken for one device.
        if (finding.adapter.device.isEmpty()) continue;
        // The pointers stay valid because the list does not grow here. The loop changes `used` and
        // `interfaces` but compares device and usage page, so each sibling comes to the same
        // choice whatever was handled before it.
        std::vector<const AdapterFinding*> siblings;
        for (const AdapterFinding& other : findings)
            if (other.adapter.device == finding.adapter.device) siblings.push_back(&other);
        if (siblings.size() < 2) continue;
        const auto vendor = std::ranges::find_if(siblings, [](const AdapterFinding* sibling) {
            return isVendorPage(sibling->adapter.usagePage);
        });
        // If hidraw3 and hidraw4 share a device and hidraw4 alone has a vendor page, hidraw4 is
        // chosen and hidraw3 gets used = false. Exactly one interface of a group stays used, which
        // printInterfaces relies on.
        const AdapterFinding* used = vendor != siblings.end() ? *vendor : siblings.front();
        finding.used = used == &finding;
        for (const AdapterFinding* sibling : siblings) finding.interfaces << sibling->adapter.name;
    }
}

// Everything the doctor looked at.
struct Findings {
    std::vector<AdapterFinding> adapters;
    QStringList rules;  // the installed rule files that mention the adapter

    // The interfaces the programs do not use need not open.
    bool usable() const {
        // The check for an empty list is needed because all_of is true of nothing. With two
        // adapters, one used interface that does not open is enough to make the answer no.
        return !adapters.empty() && std::ranges::all_of(adapters, [](const AdapterFinding& a) {
            return a.canOpen || !a.used;
        });
    }
    // Can be true together with usable(): the node may open although no rule is installed. Without
    // an adapter on the bus it is false, and no commands are offered.
    bool needsFix() const { return !adapters.empty() && (!usable() || rules.isEmpty()); }
    // The commands that fix what is wrong.
    QStringList fixCommands() const {
        QStringList commands;
        // Installing comes before reloading. When a rule is already there, the reload is the one
        // command given.
        if (rules.isEmpty()) commands << QString::fromStdString(udevRuleInstallCommand());
        commands << QLatin1String(UDEV_RELOAD_COMMAND);
        return commands;
    }
};

Findings examine(const DoctorSystem& system) {
    Findings findings;
    for (const AdapterOnBus& adapter : adaptersOnBus(system.root)) {
        const fs::path relative = fs::path("dev") / adapter.name.toStdString();
        const fs::path node = system.root / relative;
        // The finding shows the path as the system names it, but the functions get the one below
        // the root.
        AdapterFinding finding{adapter, systemPath(relative), system.examine(node), false};
        // A node that does not exist is not tried, so canOpen implies that there is a status.
        finding.canOpen = finding.status && system.canOpen(node);
        findings.adapters.push_back(std::move(finding));
    }
    groupInterfaces(findings.adapters);
    findings.rules = installedRules(system.root);
    return findings;
}

// Octal, padded to four digits: the permission bits rw-rw---- give "0660".
QString modeText(std::uint32_t mode) {
    return QStringLiteral("%1").arg(mode, 4, 8, QChar(u'0'));
}

void printNode(const AdapterFinding& finding, QTextStream& out) {
    out << "  device node: " << finding.node;
    if (!finding.status) {
        out << ", missing: udev has not made it\n";
        return;
    }
    out << QStringLiteral(", owner %1, group %2, mode %3")
               .arg(userName(finding.status->uid), groupName(finding.status->gid),
                    modeText(finding.status->mode))
        << "\n  ACL entries: " << aclText(finding.status->acl) << '\n'
        << "  can " << thisUser() << " open it: " << (finding.canOpen ? "yes" : "no") << '\n';
}

void printInterfaces(const AdapterFinding& finding, const std::vector<AdapterFinding>& all,
                     QTextStream& out) {
    if (finding.interfaces.isEmpty()) return;
    // Looks for the used interface among this one's siblings, itself included. The result is
    // dereferenced unchecked, which holds as long as groupInterfaces has filled both fields.
    const auto used = std::ranges::find_if(all, [&](const AdapterFinding& other) {
        return other.used && finding.interfaces.contains(other.adapter.name);
    });
    out << "  one of " << finding.interfaces.size() << " HID interfaces of this adapter ("
        << finding.interfaces.join(QStringLiteral(", ")) << "); the programs use "
        << used->adapter.name
        << (isVendorPage(used->adapter.usagePage) ? ", its vendor-defined interface"
                                                  : ", the first: none is vendor-defined")
        << '\n';
}

void printFindings(const Findings& findings, QTextStream& out) {
    // Returns before the rule is mentioned, as the text for this case deals with plugging in; the
    // JSON lists the rules here too.
    if (findings.adapters.empty()) {
        out << "The adapter (USB 16c0:0482) is not on the bus: the kernel has no HID device\n"
               "with these ids. Plug it in (another cable or USB port may help) and run\n"
               "shifterctl doctor again. Whether USB sees it at all: lsusb -d 16c0:0482\n";
        return;
    }
    for (const AdapterFinding& finding : findings.adapters) {
        out << "Adapter on the bus: " << describeAdapter(finding.adapter) << '\n';
        printInterfaces(finding, findings.adapters, out);
        printNode(finding, out);
    }
    if (findings.rules.isEmpty())
        out << "udev rule: not installed (no rule in /etc/udev/rules.d or\n"
               "  /usr/lib/udev/rules.d mentions 16c0 and 0482)\n";
    else
        out << "udev rule: installed, " << findings.rules.join(QStringLiteral(", ")) << '\n';
    if (findings.needsFix()) {
        out << "\nTo fix it, run:\n";
        for (const QString& command : findings.fixCommands()) out << "  " << command << '\n';
        out << "then unplug the adapter and plug it in again.\n"
               "The rule lets the user logged in at the machine open the adapter; a remote\n"
               "login (ssh) gets no access from it.\n";
    }
    if (findings.usable()) out << "\nThe adapter can be used.\n";
}

// The same choice of entries as aclText, one string each, such as "user:anna:rw-"; an empty array
// when there are none.
QJsonArray aclJson(const std::vector<AclEntry>& acl) {
    QJsonArray entries;
    for (const AclEntry& entry : acl) {
        if (entry.tag == AclEntry::Tag::User)
            entries.append(QStringLiteral("user:%1:%2")
                               .arg(userName(entry.id), permissionText(entry.permissions)));
        else if (entry.tag == AclEntry::Tag::Group)
            entries.append(QStringLiteral("group:%1:%2")
                               .arg(groupName(entry.id), permissionText(entry.permissions)));
    }
    return entries;
}

// An unknown usage page is null, while owner, group, mode and acl are left out altogether when the
// node is missing. "fix" is an empty array when nothing needs fixing.
QJsonObject findingsJson(const Findings& findings) {
    QJsonArray adapters;
    for (const AdapterFinding& finding : findings.adapters) {
        QJsonObject adapter{
            {QStringLiteral("name"), finding.adapter.name},
            {QStringLiteral("product"), finding.adapter.product},
            {QStringLiteral("serial"), finding.adapter.serial},
            {QStringLiteral("node"), finding.node},
            {QStringLiteral("canOpen"), finding.canOpen},
            {QStringLiteral("usagePage"),
             finding.adapter.usagePage ? QJsonValue(*finding.adapter.usagePage) : QJsonValue()},
            {QStringLiteral("interfaces"), QJsonArray::fromStringList(finding.interfaces)},
            {QStringLiteral("used"), finding.used}};
        if (finding.status) {
            adapter.insert(QStringLiteral("owner"), userName(finding.status->uid));
            adapter.insert(QStringLiteral("group"), groupName(finding.status->gid));
            adapter.insert(QStringLiteral("mode"), modeText(finding.status->mode));
            adapter.insert(QStringLiteral("acl"), aclJson(finding.status->acl));
        }
        adapters.append(adapter);
    }
    return outputDocument(
        "doctor",
        {{QStringLiteral("adapters"), adapters},
         {QStringLiteral("udevRules"), QJsonArray::fromStringList(findings.rules)},
         {QStringLiteral("fix"),
          QJsonArray::fromStringList(findings.needsFix() ? findings.fixCommands() : QStringList())},
         {QStringLiteral("usable"), findings.usable()}});
}

}  // namespace

std::vector<AclEntry> parsePosixAcl(std::span<const std::uint8_t> attribute) {
    // The order of the checks matters: with fewer than four bytes the subtraction would wrap
    // around and first() would reach past the end.
    if (attribute.size() < ACL_HEADER_SIZE ||
        (attribute.size() - ACL_HEADER_SIZE) % ACL_ENTRY_SIZE != 0 ||
        littleEndian(attribute.first(ACL_HEADER_SIZE)) != ACL_XATTR_VERSION)
        return {};
    std::vector<AclEntry> entries;
    for (std::size_t at = ACL_HEADER_SIZE; at < attribute.size(); at += ACL_ENTRY_SIZE) {
        const std::span<const std::uint8_t> entry = attribute.subspan(at, ACL_ENTRY_SIZE);
        const std::optional<AclEntry::Tag> tag = aclTag(littleEndian(entry.first(2)));
        // One unknown tag drops the entries already read as well, so a list is returned whole or
        // not at all.
        if (!tag) return {};
        // An entry holds a 2-byte tag, 2 bytes of permissions and a 4-byte id: 02 00 06 00 E8 03
        // 00 00 is User, permissions 6, id 1000. AclEntry has the id before the permissions, hence
        // the order here.
        entries.push_back({*tag, littleEndian(entry.subspan(4, 4)),
                           static_cast<std::uint16_t>(littleEndian(entry.subspan(2, 2)))});
    }
    return entries;
}

std::optional<NodeStatus> examineNode(const fs::path& node) {
#ifdef Q_OS_UNIX
    struct stat info {};
    // Any failure of stat gives none, not just a missing file.
    if (::stat(node.c_str(), &info) != 0) return std::nullopt;
    // The mask removes the file type that st_mode also carries: 020660, a character device,
    // becomes 0660.
    NodeStatus status{info.st_uid, info.st_gid, info.st_mode & 07777u, {}};
    // Asked with size 0, getxattr returns the size needed. It is negative when there is no such
    // attribute, and the ACL then stays empty.
    const ssize_t size = ::getxattr(node.c_str(), ACL_ATTRIBUTE, nullptr, 0);
    if (size > 0) {
        std::vector<std::uint8_t> attribute(static_cast<std::size_t>(size));
        const ssize_t read =
            ::getxattr(node.c_str(), ACL_ATTRIBUTE, attribute.data(), attribute.size());
        if (read > 0) {
            // The attribute may have changed between the two calls, so the buffer is cut to what
            // was read. If the second call fails, the status is returned without an ACL.
            attribute.resize(static_cast<std::size_t>(read));
            status.acl = parsePosixAcl(attribute);
        }
    }
    return status;
#else
    return fs::exists(node) ? std::optional(NodeStatus{}) : std::nullopt;
#endif
}

bool canOpenForReadAndWrite(const fs::path& node) {
#ifdef Q_OS_UNIX
    // Asks for both rights at once without opening the device; the kernel takes mode and ACL into
    // account.
    return ::access(node.c_str(), R_OK | W_OK) == 0;
#else
    return fs::exists(node);
#endif
}

ExitCode runDoctor(const DoctorSystem& system, QTextStream& out, bool json) {
    const Findings findings = examine(system);
    if (json)
        printJson(findingsJson(findings), out);
    else
        printFindings(findings, out);
    // EXIT_OK follows usable() alone, so a missing rule does not change the code while the node
    // opens. EXIT_NO_ADAPTER also stands for a node that is missing or may not be opened.
    return findings.usable() ? EXIT_OK : EXIT_NO_ADAPTER;
}

ExitCode runDoctorCommand(const Invocation& invocation, CliEnvironment& environment) {
    return runDoctor(environment.system, environment.out, invocation.json);
}
