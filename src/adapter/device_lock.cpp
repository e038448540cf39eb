#include "device_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// A lock over the whole node.
struct flock wholeNode(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Who holds the lock on the node behind `descriptor`, as the user is told.
std::string holderText(int descriptor) {
    struct flock lock = wholeNode(F_WRLCK);
    // A holder in another process namespace shows as pid 0; one that let go meanwhile, as none.
    if (::fcntl(descriptor, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK || lock.l_pid <= 0)
        return "in use by another program";
    const std::string name = programName(lock.l_pid);
    return "in use by " + (name.empty() ? std::string("another program") : name) + ", pid " +
           std::to_string(lock.l_pid);
}

}  // namespace

DeviceLock::~DeviceLock() {
    release();
}

bool DeviceLock::take(const std::string& path) {
    release();
    problem_.clear();
    // A write lock needs a descriptor open for writing.
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor_ < 0 && errno == ENOENT) return true;
    if (descriptor_ < 0) {
        problem_ = std::string("cannot lock the device node: ") + std::strerror(errno);
        return false;
    }
    struct flock lock = wholeNode(F_WRLCK);
    if (::fcntl(descriptor_, F_SETLK, &lock) == 0) return true;
    const int error = errno;
    problem_ = error == EACCES || error == EAGAIN
                   ? holderText(descriptor_)
                   : std::string("cannot lock the device node: ") + std::strerror(error);
    release();
    return false;
}

void DeviceLock::release() {
    if (descriptor_ < 0) return;
    ::close(descriptor_);
    descriptor_ = -1;
}

std::string programName(long pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    // The command line's first word, without its folder; the kernel's shorter name otherwise.
    std::string name = readFile(proc + "/cmdline");
    name = name.substr(0, name.find('\0'));
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.empty()) {
        name = readFile(proc + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
    }
    // Only what can be shown as it is: the name comes from another program.
    for (char& character : name)
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7f) character = '?';
    return name;
}
