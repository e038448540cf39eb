#pragma once
// Text that came from outside (a file's keys and values, the command line's arguments, file
// names) as messages show it: characters that a terminal would act on (control characters,
// escape sequences, direction overrides) are written as \u escapes, so that a message never
// carries them raw. Pure functions; any thread.

#include <QString>

// The text between double quotes, with quotes and backslashes escaped as well: "gear-up".
QString quoted(const QString& text);
// The text as it is, but for the characters a terminal would act on: for paths.
QString printable(const QString& text);

// The text as one word of a POSIX shell: as it is when it holds no character the shell would
// act on, else in single quotes.
QString shellWord(const QString& text);
