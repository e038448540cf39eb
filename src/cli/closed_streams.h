#pragma once
// Standard input, output and error that were closed when the program started (shifterctl <&-).
// Each such descriptor is opened on /dev/null at once, before anything else opens one: otherwise
// the program's own first descriptors (the event loop's, a pipe's) would take the numbers 0 to 2,
// and what it prints would go into them, or a file given as "-" would be read from one of them.
// POSIX; elsewhere nothing is closed. Called first in main(), before the application object.

struct ClosedStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

ClosedStreams openClosedStandardStreams();
