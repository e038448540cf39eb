#pragma once
// Writing all of a text to a file descriptor, written again where a signal interrupted the write
// or the descriptor took only part. Safe in a signal handler (it calls write() only), where the
// interruption handlers use it; any thread. POSIX.

#include <string_view>

// False when the descriptor takes no more: an error, or a write that took nothing.
bool writeWhole(int descriptor, std::string_view text);
