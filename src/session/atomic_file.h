#pragma once
// Saving a file so that a reader finds the old file or the new one, never a part: the bytes go to
// a temporary file beside the destination, are flushed to disk with the folder, and the file is
// renamed into place. The destination is checked before anything else is done, so that a command
// can refuse before it starts its work. POSIX; any thread, but one save at a time (the temporary
// file is handed to the interruption handlers, which know of one).

#include <QByteArray>
#include <QString>

#include "input_checks/result.h"

// Whether a file can be saved at `path`; the problem names the path: the folder must exist, be
// writable and take a new file, and an existing file must be a regular file (or a link to one)
// and is replaced only with `replace`.
Result<> checkSaveDestination(const QString& path, bool replace);

// Writes `bytes` to `path` as a whole. With `replace` an existing file is replaced; when `path`
// is a symbolic link, the file it points to is, and keeps its permissions. Without `replace` a
// file that appeared meanwhile is kept. The temporary file is removed on every failure and when
// a signal ends the program. The problem names the path.
Result<> writeFileAtomically(const QString& path, const QByteArray& bytes, bool replace);
