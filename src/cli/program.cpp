#include "program.h"

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "adapter/diagnostics.h"
#include "cli_environment.h"
#include "command_line.h"
#include "session/interruption.h"
#include "standard_input.h"

namespace {

// Whether standard output is a pipe or socket whose reader has gone.
bool outputReaderGone() {
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0;
}

// The command's code, or a failure when standard output did not take everything. A reader that
// stopped reading (head) wanted no more: that is no failure of the command.
int withOutputWritten(QTextStream& out, ExitCode code) {
    errno = 0;
    out.flush();
    const bool written = out.status() == QTextStream::Ok && std::fflush(stdout) == 0;
    if (written || outputReaderGone()) return code;
    const int error = errno;
    std::fprintf(stderr, "shifterctl: cannot write to standard output: %s\n",
                 error != 0 ? std::strerror(error) : "the write failed");
    return code == EXIT_OK ? EXIT_OUTPUT_FAILED : code;
}

}  // namespace

int runShifterctlProgram(HidAccess& hid, ClosedStreams closed) {
    QCoreApplication::setApplicationName(QStringLiteral("shifterctl"));
    setDiagnosticSink([](std::string_view) {});
    setErrorSink([](std::string_view) {});

    // The streams write through files they do not own, so that a command may point them elsewhere
    // for a while (--json collects what standard error would say).
    QFile outFile;
    outFile.open(stdout, QIODevice::WriteOnly);
    QFile errFile;
    errFile.open(stderr, QIODevice::WriteOnly);
    QTextStream out(&outFile);
    QTextStream err(&errFile);
    StopRequest stop;
    installInterruptionHandlers(stop, EXIT_NO_ANSWER);
    StandardInput input;
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    CliEnvironment environment{{hid}, out, err};
    environment.in = closed.input ? nullptr : &in;
    environment.stop = &stop;
    environment.input = closed.input ? nullptr : &input;
    environment.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    environment.progressOnTerminal = environment.errIsTerminal && ::isatty(STDOUT_FILENO) == 1;
    // The trace's own writer, made when the first line comes: a stalled standard error never
    // holds the device's reader or writer.
    std::once_flag traceStarted;
    std::optional<DiagnosticWriter> traceWriter;
    environment.traceSink = [&](std::string_view line) {
        std::call_once(traceStarted, [&] { traceWriter.emplace(STDOUT_FILENO, STDERR_FILENO); });
        traceWriter->write(DiagnosticWriter::Stream::Error, std::string(line) + '\n');
    };
    const ExitCode code = runShifterctl(QCoreApplication::arguments(), environment);
    err.flush();
    return withOutputWritten(out, code);
}
