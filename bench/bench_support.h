#pragma once
// What the benchmarks share: the event loop run for a while or until something holds, the
// machine's load, the median of a batch, keeping the results apart from the program's own
// standard output (the echo of every report) and from one warning of the offscreen platform.
// GUI thread only.

#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLatin1StringView>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline bool isShortRun(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], "--short") == 0;
}

inline void runEventLoopFor(std::chrono::milliseconds period) {
    QEventLoop loop;
    QTimer::singleShot(period, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) return false;
        runEventLoopFor(std::chrono::milliseconds(10));
    }
    return true;
}

// The kernel's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string line;
    return std::getline(file, line) ? line : "unknown";
}

inline double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Returns a stream on the standard output the benchmark was started with, and sends the
// program's own standard output to `target` (a file descriptor, closed here) from now on.
inline FILE* divertProgramOutput(int target = open("/dev/null", O_WRONLY)) {
    std::fflush(stdout);
    FILE* results = fdopen(dup(STDOUT_FILENO), "w");
    dup2(target, STDOUT_FILENO);
    close(target);
    return results;
}

// The offscreen platform warns "This plugin does not support propagateSizeHints()" whenever a
// window's size limits change, which the benchmarks do on purpose many times; every other message
// still reaches the handler that was there before.
inline QtMessageHandler messageHandlerBefore = nullptr;

inline void dropSizeHintsWarning(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
    if (message == QLatin1StringView("This plugin does not support propagateSizeHints()")) return;
    messageHandlerBefore(type, context, message);
}

inline void silenceSizeHintsWarning() {
    messageHandlerBefore = qInstallMessageHandler(dropSizeHintsWarning);
}

}  // namespace bench
