#include "standard_input.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

// A line longer than this is not typed by hand; what comes beyond it is dropped.
constexpr qsizetype MAX_LINE = 4096;

}  // namespace

StandardInput::StandardInput() : notifier_(STDIN_FILENO, QSocketNotifier::Read) {
    notifier_.setEnabled(false);
    connect(&notifier_, &QSocketNotifier::activated, this, &StandardInput::readAvailable);
}

void StandardInput::start() {
    if (!hasEnded()) notifier_.setEnabled(true);
}

void StandardInput::readAvailable() {
    std::array<char, 512> buffer{};
    const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) {
        // The end of the input, or an input that cannot be read: nothing more will come.
        notifier_.setEnabled(false);
        if (!pending_.isEmpty()) emit lineEntered(QString::fromLocal8Bit(pending_));
        pending_.clear();
        setEnded();
        return;
    }
    pending_.append(buffer.data(), count);
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (line.endsWith('\r')) line.chop(1);
        emit lineEntered(QString::fromLocal8Bit(line));
    }
    if (pending_.size() > MAX_LINE) pending_.truncate(MAX_LINE);
}
