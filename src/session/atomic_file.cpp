#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "adapter/whole_write.h"
#include "input_checks/shown_text.h"
#include "interruption.h"

namespace fs = std::filesystem;

namespace {

// Where a save to a path writes, and with which permissions.
struct Destination {
    fs::path file;  // a link resolved to the file it points to
    mode_t mode = 0;
};

Problem cannotWrite(const QString& path, const QString& reason) {
    return {QStringLiteral("cannot write %1: %2").arg(printable(path), reason)};
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

fs::path nativePath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString shownPath(const fs::path& path) {
    return printable(QFile::decodeName(QByteArray::fromStdString(path.string())));
}

// A new file gets the permissions that any new file of the user would get.
mode_t usualMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A link is followed to the file it points to; a link that points nowhere is replaced itself.
fs::path followLink(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(path, error)) return path;
    const fs::path resolved = fs::canonical(path, error);
    return error ? path : resolved;
}

Result<Destination> examine(const QString& path, bool replace) {
    Destination destination;
    destination.file = followLink(nativePath(path));
    const fs::path folder =
        destination.file.has_parent_path() ? destination.file.parent_path() : fs::path(".");
    struct stat info {};
    const bool folderExists = ::stat(folder.c_str(), &info) == 0;
    if (!folderExists || !S_ISDIR(info.st_mode)) {
        const QString reason = folderExists ? QStringLiteral("the folder %1 is not a folder")
                                            : QStringLiteral("the folder %1 does not exist");
        return cannotWrite(path, reason.arg(shownPath(folder)));
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return cannotWrite(path, QStringLiteral("the folder %1 is not writable: %2")
                                     .arg(shownPath(folder), systemError(errno)));
    if (::lstat(destination.file.c_str(), &info) != 0) {
        destination.mode = usualMode();
        return destination;
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return cannotWrite(path, QStringLiteral("it is not a regular file"));
    if (!replace)
        return Problem{
            QStringLiteral("%1 exists; give --force to replace it").arg(printable(path))};
    destination.mode = S_ISREG(info.st_mode) ? info.st_mode & 07777 : usualMode();
    return destination;
}

// The pattern of the temporary file beside `file`, for mkstemp: ".NAME.XXXXXX".
std::string temporaryPattern(const fs::path& file) {
    std::string hiddenName = file.filename().string();
    hiddenName.insert(hiddenName.begin(), '.');
    hiddenName.append(".XXXXXX");
    return (file.parent_path() / hiddenName).string();
}

// Takes the temporary file's name without ever replacing a file that is there.
bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a hard link fails as well when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// Makes the rename itself last: the folder's entry reaches the disk too. Some file systems
// cannot flush a folder, and say so with EINVAL; nothing is lost there.
bool flushFolder(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool flushed = ::fsync(descriptor) == 0 || errno == EINVAL;
    ::close(descriptor);
    return flushed;
}

}  // namespace

// A folder's mode may allow a new file that its file system refuses (procfs, sysfs, a full or
// read-only disk): a file is made there and removed again to be sure.
Result<> checkSaveDestination(const QString& path, bool replace) {
    const Result<Destination> destination = examine(path, replace);
    if (!destination) return destination.problem();
    std::string probe = temporaryPattern(destination->file);
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0) return cannotWrite(path, systemError(errno));
    const TemporaryFileGuard guard(QByteArray::fromStdString(probe));
    ::close(descriptor);
    ::unlink(probe.c_str());
    return {};
}

Result<> writeFileAtomically(const QString& path, const QByteArray& bytes, bool replace) {
    const Result<Destination> examined = examine(path, replace);
    if (!examined) return examined.problem();
    const Destination& destination = *examined;

    std::string temporary = temporaryPattern(destination.file);
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return cannotWrite(path, systemError(errno));
    const TemporaryFileGuard guard(QByteArray::fromStdString(temporary));
    const auto fail = [&](int error, bool open) {
        if (open) ::close(descriptor);
        ::unlink(temporary.c_str());
        return cannotWrite(path, systemError(error));
    };
    if (!writeWhole(descriptor,
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) ||
        ::fchmod(descriptor, destination.mode) != 0 || ::fsync(descriptor) != 0)
        return fail(errno, true);
    if (::close(descriptor) != 0) return fail(errno, false);
    const bool renamed = replace ? ::rename(temporary.c_str(), destination.file.c_str()) == 0
                                 : renameWithoutReplacing(temporary, destination.file);
    if (!renamed) {
        const int error = errno;
        ::unlink(temporary.c_str());
        // The name was free when it was checked; a file that took it since is kept.
        if (error == EEXIST) return examine(path, false).problem();
        return cannotWrite(path, systemError(error));
    }
    if (!flushFolder(destination.file)) return cannotWrite(path, systemError(errno));
    return {};
}
