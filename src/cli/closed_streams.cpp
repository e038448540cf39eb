#include "closed_streams.h"

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Whether `descriptor` was closed; it is then open on /dev/null, as `flags` say.
bool reopenIfClosed(int descriptor, int flags) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return false;
    const int opened = ::open("/dev/null", flags);
    if (opened >= 0 && opened != descriptor) {
        ::dup2(opened, descriptor);
        ::close(opened);
    }
    return true;
}

}  // namespace

ClosedStreams openClosedStandardStreams() {
    // In this order, so that each open takes the lowest free number: the one that was closed.
    ClosedStreams closed;
    closed.input = reopenIfClosed(STDIN_FILENO, O_RDONLY);
    closed.output = reopenIfClosed(STDOUT_FILENO, O_WRONLY);
    closed.error = reopenIfClosed(STDERR_FILENO, O_WRONLY);
    return closed;
}
#else
ClosedStreams openClosedStandardStreams() {
    return {};
}
#endif
