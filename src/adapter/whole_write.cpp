/*
 * Repeats write() on what is left of the text.
 */
#include "whole_write.h"

#include <unistd.h>

#include <cerrno>

bool writeWhole(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        // If 4 of 10 bytes were taken, the next round offers the other 6.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}
