#pragma once
// Standard input as the lines the user types, read as they come without blocking: a socket
// notifier wakes the event loop when there is something to read. POSIX; GUI thread only.

#include <QByteArray>
#include <QSocketNotifier>

#include "cli_environment.h"

class StandardInput : public UserInput {
    Q_OBJECT
public:
    StandardInput();
    void start() override;

private:
    void readAvailable();

    QSocketNotifier notifier_;
    QByteArray pending_;  // typed after the last line end
};
