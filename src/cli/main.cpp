// shifterctl: the command-line companion of the shifter calibration tool. Runs one command over
// the hidapi backend, with the adapter's report echo kept off standard output (which carries the
// command's output), and turns Ctrl-C into a request to stop.

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "adapter/diagnostics.h"
#include "adapter/hidapi_access.h"
#include "cli_environment.h"
#include "command_line.h"

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace {
// Ctrl-C and SIGTERM arrive on any thread at any moment. While a command listens for the stop
// request, their handler only writes a byte to a pipe, and the event loop hears it through a
// socket notifier and raises the request; otherwise the signal ends the program as usual.
int stopPipe[2] = {-1, -1};
const StopRequest* stopRequest = nullptr;

void onStopSignal(int signal) {
    if (!stopRequest->isHeard()) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

void stopOnSignals(StopRequest& stop) {
    if (::pipe(stopPipe) != 0) return;
    stopRequest = &stop;
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &stop);
    QObject::connect(notifier, &QSocketNotifier::activated, &stop, [&stop] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(stopPipe[0], &byte, 1);
        emit stop.requested();
    });
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}
}  // namespace
#endif

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("shifterctl"));
    setDiagnosticSink([](std::string_view) {});

    QTextStream out(stdout);
    QTextStream err(stderr);
    HidapiAccess hid;
    StopRequest stop;
#ifdef Q_OS_UNIX
    stopOnSignals(stop);
#endif
    CliEnvironment environment{hid, out, err};
    environment.stop = &stop;
    return runShifterctl(QCoreApplication::arguments(), environment);
}
