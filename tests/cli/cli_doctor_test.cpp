// shifterctl doctor over a system laid out in a temporary folder: the adapter's hidraw device
// under /sys, its node under /dev with the owner, mode and ACL that the examination reports, the
// udev rules, and whether the node can be opened. And the ACL attribute's decoding.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "simulator/simulated_adapter.h"

namespace {

// The form is bus:vendor:product in padded hex, as a HID_ID line of uevent has it. Vendor 16C0 and
// product 0482 are the ids that RULE matches in lower case.
const char* const ADAPTER_ID = "0003:000016C0:00000482";
const char* const RULE =
    R"(KERNEL=="hidraw*", ATTRS{idVendor}=="16c0", ATTRS{idProduct}=="0482", TAG+="uaccess")";

// A root folder with the few files the doctor reads.
class FakeSystem {
public:
    bool isValid() const { return root_.isValid(); }
    std::filesystem::path root() const { return root_.path().toStdString(); }

    // `phys` names the USB device and its interface, as the kernel's HID_PHYS does.
    void addHidraw(const QString& name, const char* hidId, bool withNode = true,
                   const QString& phys = {}, const QByteArray& descriptor = {}) {
        // The name and serial number the diagnosis expects to read back, "Shifter adapter" and
        // 12345, come from the HID_NAME and HID_UNIQ lines here, so changing them breaks the
        // expected texts.
        write(QStringLiteral("sys/class/hidraw/%1/device/uevent").arg(name),
              QStringLiteral("DRIVER=hid-generic\nHID_ID=%1\nHID_NAME=Shifter adapter\n"
                             "HID_UNIQ=12345\nHID_PHYS=%2\n")
                  .arg(QLatin1String(hidId), phys)
                  .toUtf8());
        write(QStringLiteral("sys/class/hidraw/%1/device/report_descriptor").arg(name), descriptor);
        if (!withNode) return;
        const QString node = QStringLiteral("dev/") + name;
        // An empty regular file takes the place of the character device. That is enough because
        // the tests replace the opening, and the examination needs only the file's mode.
        write(node, {});
        // Set explicitly so that the umask of whoever runs the tests has no say: the expected
        // report names mode 0600.
        QFile::setPermissions(root_.filePath(node), QFile::ReadOwner | QFile::WriteOwner);
    }

    // `path` is relative to the root, and its parent folders are made as needed. A failed open is
    // recorded by QVERIFY, which returns from this function alone, so the caller's setup carries
    // on.
    void write(const QString& path, const QByteArray& content) {
        QDir(root_.path()).mkpath(QFileInfo(path).path());
        QFile file(root_.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private:
    // Deletes the folder when destroyed, so the FakeSystem must outlive each run of the doctor
    // that reads it.
    QTemporaryDir root_;
};

using Setup = std::function<void(FakeSystem&)>;

void adapterOwnedByRoot(FakeSystem& system) {
    // Listed so that the doctor has to pick by id: the cases built on this setup would also pass
    // over a wrong device if hidraw3 stood alone.
    system.addHidraw("hidraw0", "0003:0000046D:0000C52B");  // another HID device
    system.addHidraw("hidraw3", ADAPTER_ID);
}

}  // namespace

// QTest passes columns through QVariant, which needs the types declared. The alias gives the macro
// a plain name for the function type.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(std::vector<AclEntry>)

class CliDoctorTest : public QObject {
    Q_OBJECT
private slots:
    void diagnosis_data();
    void diagnosis();
    void aclAttribute_data();
    void aclAttribute();
};

void CliDoctorTest::diagnosis_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<std::vector<AclEntry>>("acl");
    // What the replaced opening answers, independent of the node's mode and ACL in the same row.
    QTest::addColumn<bool>("canOpen");
    QTest::addColumn<int>("exitCode");
    // Texts that must each occur somewhere in the output; their order is not checked. The next
    // column holds texts that must not occur.
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("notSaid");

    const QString reload =
        "  sudo udevadm control --reload-rules && sudo udevadm trigger\n"
        "then unplug the adapter and plug it in again.";
    const QString installRule = QStringLiteral(
                                    "  echo '%1' | sudo tee "
                                    "/etc/udev/rules.d/60-shifter-adapter.rules")
                                    .arg(QLatin1String(RULE));
    // The 0600 is the file's real mode, while the owner and group come from the examination that
    // diagnosis() replaces.
    const QString rootOnly =
        "  device node: /dev/hidraw3, owner root, group root, mode 0600\n  ACL entries: none\n";

    QTest::newRow("node of root's alone, no rule")
        << Setup(adapterOwnedByRoot) << std::vector<AclEntry>{} << false << 2
        << QStringList{"Adapter on the bus: hidraw3 \"Shifter adapter\", serial 12345",
                       rootOnly,
                       "open it: no",
                       "udev rule: not installed",
                       installRule,
                       reload}
        << QStringList{"hidraw0", "can be used"};
    // A joystick interface (usage page 1, usage 4) listed before the vendor-defined one (a long
    // item first, then usage page 0xFF00 in two bytes).
    QTest::newRow("composite adapter")
        << Setup([](FakeSystem& s) {
               // Both nodes carry the same HID_PHYS up to the slash and differ in input0 and
               // input1, which makes them two interfaces of one adapter. This descriptor reads 05
               // 01 for the usage page and 09 04 for the usage.
               s.addHidraw("hidraw3", ADAPTER_ID, true, "usb-0000:00:14.0-1/input0",
                           QByteArray::fromHex("05010904a101c0"));
               // The byte fe opens a long item: 01 is its data length, 00 its tag and aa its data.
               // A reader that does not skip all of it never gets in step with 06 00 ff, the usage
               // page 0xFF00 with its low byte first.
               s.addHidraw("hidraw4", ADAPTER_ID, true, "usb-0000:00:14.0-1/input1",
                           QByteArray::fromHex("fe0100aa0600ff0901a101c0"));
               s.write("etc/udev/rules.d/60-shifter-adapter.rules", RULE);
           })
        << std::vector<AclEntry>{} << true << 0
        << QStringList{"Adapter on the bus: hidraw3 \"Shifter adapter\", serial 12345\n"
                       "  one of 2 HID interfaces of this adapter (hidraw3, hidraw4); the "
                       "programs use hidraw4, its vendor-defined interface\n",
                       "Adapter on the bus: hidraw4", "The adapter can be used."}
        << QStringList{"To fix it"};
    // With the rule in place only the reload is advised; the command that would write the rule
    // must not appear.
    QTest::newRow("rule installed, no access yet")
        << Setup([](FakeSystem& s) {
               adapterOwnedByRoot(s);
               s.write("etc/udev/rules.d/60-shifter-adapter.rules", RULE);
           })
        << std::vector<AclEntry>{} << false << 2
        << QStringList{rootOnly, "open it: no",
                       "udev rule: installed, /etc/udev/rules.d/60-shifter-adapter.rules", reload}
        << QStringList{"sudo tee", "can be used"};
    QTest::newRow("a package's rule, ids in capitals")
        << Setup([](FakeSystem& s) {
               adapterOwnedByRoot(s);
               // Both ids stand in this file, but behind a #, so a plain search for them would
               // take it for the adapter's rule.
               s.write("usr/lib/udev/rules.d/40-commented.rules", "# 16c0 0482 only a comment\n");
               // Differs from RULE in the case of the vendor id, in the folder and in granting
               // access by mode and group instead of a tag. It still has to count, since it names
               // both ids.
               s.write(
                   "usr/lib/udev/rules.d/70-shifter.rules",
                   R"(SUBSYSTEM=="hidraw", ATTRS{idVendor}=="16C0", ATTRS{idProduct}=="0482", MODE="0660", GROUP="plugdev")");
           })
        << std::vector<AclEntry>{} << false << 2
        << QStringList{"udev rule: installed, /usr/lib/udev/rules.d/70-shifter.rules\n", reload}
        << QStringList{"40-commented", "sudo tee"};
    // A rule for every device of the vendor's (the vendor id alone) is not the adapter's rule.
    QTest::newRow("a rule for the vendor alone")
        << Setup([](FakeSystem& s) {
               adapterOwnedByRoot(s);
               s.write("etc/udev/rules.d/50-vendor.rules",
                       R"(SUBSYSTEM=="hidraw", ATTRS{idVendor}=="16c0", MODE="0666")");
           })
        << std::vector<AclEntry>{} << false << 2
        << QStringList{"udev rule: not installed", installRule} << QStringList{"50-vendor"};
    // The user owner and mask entries are given too, but the expected line ends right after "user
    // root rw-", so only the named user is reported. Id 0 reads as root and permissions 6 (4 + 2)
    // as rw-.
    QTest::newRow("access granted to the user at the seat")
        << Setup([](FakeSystem& s) {
               adapterOwnedByRoot(s);
               s.write("etc/udev/rules.d/60-shifter-adapter.rules", RULE);
           })
        << std::vector<AclEntry>{{AclEntry::Tag::UserOwner, 0, 6},
                                 {AclEntry::Tag::User, 0, 6},
                                 {AclEntry::Tag::Mask, 0, 6}}
        << true << 0
        << QStringList{"  ACL entries: user root rw-\n", "open it: yes", "The adapter can be used."}
        << QStringList{"To fix", "udevadm"};
    // The only device has other ids, so the answer is the missing adapter and a command to look
    // for it, with no word of hidraw0.
    QTest::newRow("not on the bus")
        << Setup([](FakeSystem& s) { s.addHidraw("hidraw0", "0003:0000046D:0000C52B"); })
        << std::vector<AclEntry>{} << false << 2
        << QStringList{"is not on the bus", "lsusb -d 16c0:0482"} << QStringList{"hidraw0"};
    // The device is under /sys but has no file under dev, so there is nothing to open and the
    // report must leave out the "open it" line.
    QTest::newRow("no device node")
        << Setup([](FakeSystem& s) { s.addHidraw("hidraw5", ADAPTER_ID, false); })
        << std::vector<AclEntry>{} << false << 2
        << QStringList{"device node: /dev/hidraw5, missing", reload} << QStringList{"open it"};
}

void CliDoctorTest::diagnosis() {
    QFETCH(Setup, setup);
    QFETCH(std::vector<AclEntry>, acl);
    QFETCH(bool, canOpen);
    QFETCH(int, exitCode);
    QFETCH(QStringList, said);
    QFETCH(QStringList, notSaid);
    FakeSystem system;
    QVERIFY(system.isValid());
    // Must come before the first run, as the doctor reads the folder only when it runs.
    setup(system);

    SimulatedHidAccess hid(0);
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    CliEnvironment environment{{hid}, out, err};
    environment.system.root = system.root();
    // The node as root would own it; a test may not give a file away.
    environment.system.examine = [&](const std::filesystem::path& node) {
        // The real examination still runs, so the mode and a missing node are genuine; an empty
        // result is handed on untouched.
        std::optional<NodeStatus> status = examineNode(node);
        // Keeps the mode just read and replaces the owner and group by 0, and the ACL by the
        // row's.
        if (status) *status = NodeStatus{0, 0, status->mode, acl};
        return status;
    };
    std::vector<std::filesystem::path> asked;
    environment.system.canOpen = [&](const std::filesystem::path& node) {
        // Keeps each path so that the test can check where the doctor looked, not only what it
        // concluded.
        asked.push_back(node);
        return canOpen;
    };

    QCOMPARE(runShifterctl({"shifterctl", "doctor"}, environment), exitCode);
    out.flush();
    for (const QString& text : said) QVERIFY2(outText.contains(text), qPrintable(outText));
    for (const QString& text : notSaid) QVERIFY2(!outText.contains(text), qPrintable(outText));
    // The nodes must lie under the temporary root. Otherwise the doctor would be judging the
    // device nodes of the machine that runs the tests.
    for (const std::filesystem::path& node : asked)
        QCOMPARE(node.parent_path(), system.root() / "dev");

    // The same findings as JSON.
    const QString text = std::exchange(outText, QString());
    // The exchange above emptied the string the stream writes to, so after the flush it holds the
    // JSON alone; left-over text in front would make it unparsable.
    QCOMPARE(runShifterctl({"shifterctl", "doctor", "--json"}, environment), exitCode);
    out.flush();
    const QJsonObject json = QJsonDocument::fromJson(outText.toUtf8()).object();
    QCOMPARE(json["format"].toString(), "shifter-doctor");
    QCOMPARE(json["usable"].toBool(), exitCode == 0);
    // The JSON counts interfaces as the text does: the composite adapter gives 2, for hidraw3 and
    // hidraw4, and an absent adapter gives 0.
    QCOMPARE(json["adapters"].toArray().size(), text.count("Adapter on the bus"));
    QCOMPARE(json["fix"].toArray().isEmpty(), !text.contains("To fix it"));
    // Each command must stand word for word in the text, so the two forms cannot give different
    // advice.
    for (const QJsonValue command : json["fix"].toArray())
        QVERIFY2(text.contains(command.toString()), qPrintable(command.toString()));
}

void CliDoctorTest::aclAttribute_data() {
    using Bytes = std::vector<std::uint8_t>;
    QTest::addColumn<Bytes>("attribute");
    QTest::addColumn<std::vector<AclEntry>>("entries");
    // Version 2, then tag, permissions and id of each entry, little-endian.
    const Bytes header{2, 0, 0, 0};
    // Tag 1 is the owner and 6 is read and write. The id is all ones because an owner entry names
    // no particular user, and the decoder is expected to hand on 0xFFFFFFFF as it stands.
    const Bytes ownerRw{1, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // Tag 2 is a named user; the bytes E8 03 00 00 are 0x03E8, which is 1000.
    const Bytes user1000Rw{2, 0, 6, 0, 0xE8, 0x03, 0, 0};
    const Bytes otherNone{0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    QTest::newRow("what uaccess adds")
        << join({header, ownerRw, user1000Rw, otherNone})
        << std::vector<AclEntry>{{AclEntry::Tag::UserOwner, 0xFFFFFFFF, 6},
                                 {AclEntry::Tag::User, 1000, 6},
                                 {AclEntry::Tag::Other, 0xFFFFFFFF, 0}};
    // The entry behind the header is well formed, so it is the version alone that makes the result
    // empty.
    QTest::newRow("another version")
        << join({Bytes{1, 0, 0, 0}, ownerRw}) << std::vector<AclEntry>{};
    // Only 5 of the entry's 8 bytes follow the header. The result is empty, not a partly filled
    // entry.
    QTest::newRow("cut short") << join({header, Bytes(ownerRw.begin(), ownerRw.begin() + 5)})
                               << std::vector<AclEntry>{};
    // The entry has its full length, so only the tag 0x40 can be the reason for the empty result.
    QTest::newRow("unknown tag") << join({header, Bytes{0x40, 0, 6, 0, 0, 0, 0, 0}})
                                 << std::vector<AclEntry>{};
    // Without even the 4 bytes of the version the decoder must return no entries instead of
    // reading past the end.
    QTest::newRow("empty") << Bytes{} << std::vector<AclEntry>{};
}

void CliDoctorTest::aclAttribute() {
    using Bytes = std::vector<std::uint8_t>;
    QFETCH(Bytes, attribute);
    QFETCH(std::vector<AclEntry>, entries);
    QVERIFY(parsePosixAcl(attribute) == entries);
}

QTEST_GUILESS_MAIN(CliDoctorTest)
#include "cli_doctor_test.moc"
