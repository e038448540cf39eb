// The running program's processor use: the real window, maximized, over the simulated adapter,
// which streams one position report every millisecond (a full-speed USB adapter). First the
// stick goes round a circle, then it rests, then the stream stops and the program idles,
// connected, with nothing coming in. Each phase is measured as the process's CPU time (every
// thread: the GUI thread, the reader and the simulated adapter's own) over a wall-clock period,
// as a share of one core.
//
// Needs an X display, like the program:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/release/bench/bench_program_cpu [--short]
// --short measures 5 s per phase instead of 30 s. The program's echo of every report goes to a
// file that is counted, to show the reports did come through; the results go to the standard
// output the benchmark was started with. A full run fails when a phase exceeds its goal.

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>

#include "adapter/adapter_link.h"
#include "adapter/thread_name.h"
#include "app/application.h"
#include "app/embedded_images.h"
#include "app/my_widget.h"
#include "bench_support.h"
#include "plot/plot_area.h"
#include "simulator/simulated_adapter.h"

namespace {

constexpr std::chrono::microseconds REPORT_INTERVAL{1000};
// The hand on the stick: a new place every 10 ms, once round in 4 s.
constexpr std::chrono::milliseconds HAND_STEP{10};
constexpr double CIRCLE_SECONDS = 4.0;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Moves the simulated stick round a circle from a thread of its own while it lives.
class Hand {
public:
    explicit Hand(SimulatedAdapter& adapter)
        : thread_([this, &adapter] {
              nameThisThread("sim hand");
              const auto start = std::chrono::steady_clock::now();
              while (!stop_) {
                  const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
                  const double angle = 2 * std::numbers::pi * t.count() / CIRCLE_SECONDS;
                  adapter.setStick(static_cast<std::uint16_t>(512 + 400 * std::cos(angle)),
                                   static_cast<std::uint16_t>(512 + 400 * std::sin(angle)));
                  std::this_thread::sleep_for(HAND_STEP);
              }
          }) {}
    ~Hand() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// CPU seconds each thread of the process has used so far, summed by thread name; the GUI
// thread (the process's first) goes by "GUI". The kernel counts in clock ticks (10 ms).
std::map<std::string, double> threadCpuSeconds() {
    std::map<std::string, double> byName;
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    const std::string guiThread = std::to_string(getpid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream statFile(task.path() / "stat");
        std::string stat;
        std::getline(statFile, stat);
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string name =
            task.path().filename() == guiThread ? "GUI" : stat.substr(open + 1, close - open - 1);
        // After the name: field 3 (state) onwards; user and system time are fields 14 and 15.
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        double ticks = 0;
        for (int number = 3; number <= 15 && fields >> field; ++number)
            if (number >= 14) ticks += std::stod(field);
        byName[name] += ticks / ticksPerSecond;
    }
    return byName;
}

// The lines the program has written to its standard output, a file, so far.
std::size_t linesWritten() {
    std::fflush(stdout);
    std::size_t lines = 0;
    char buffer[1 << 16];
    off_t offset = 0;
    for (ssize_t got; (got = pread(STDOUT_FILENO, buffer, sizeof buffer, offset)) > 0;
         offset += got)
        lines += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
    return lines;
}

struct Phase {
    double cpuSeconds;
    double wallSeconds;
    std::size_t ticks;
    std::size_t echoes;
    std::map<std::string, double> threadSeconds;
    double percent(double seconds) const { return 100.0 * seconds / wallSeconds; }
};

Phase measure(MyWidget& window, std::chrono::milliseconds period) {
    const std::size_t pointsBefore = window.positionHistory.size();
    const std::size_t echoesBefore = linesWritten();
    const std::map<std::string, double> threadsBefore = threadCpuSeconds();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bench::runEventLoopFor(period);
    Phase phase{processCpuSeconds() - cpuBefore, static_cast<double>(wall.nsecsElapsed()) / 1e9,
                window.positionHistory.size() - pointsBefore, 0, threadCpuSeconds()};
    phase.echoes = linesWritten() - echoesBefore;
    for (auto& [name, seconds] : phase.threadSeconds) {
        const auto before = threadsBefore.find(name);
        if (before != threadsBefore.end()) seconds -= before->second;
    }
    return phase;
}

// Prints the phase; returns whether it kept within its goal.
bool printPhase(FILE* out, const char* name, const Phase& phase, double goal) {
    const double percent = phase.percent(phase.cpuSeconds);
    std::fprintf(out,
                 "  %-28s %5.2f %% of one core (goal <= %g %%), %.0f reports echoed and %.1f "
                 "ticks a second\n    by thread:",
                 name, percent, goal, static_cast<double>(phase.echoes) / phase.wallSeconds,
                 static_cast<double>(phase.ticks) / phase.wallSeconds);
    for (const auto& [thread, seconds] : phase.threadSeconds)
        if (seconds > 0) std::fprintf(out, " %s %.2f %%,", thread.c_str(), phase.percent(seconds));
    std::fprintf(out, "\n");
    return percent <= goal;
}

// A file that goes away with the process.
int echoFile() {
    char path[] = "/tmp/shifter-echo-XXXXXX";
    const int file = mkstemp(path);
    unlink(path);
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    const bool isShort = bench::isShortRun(argc, argv);
    const std::chrono::milliseconds period =
        isShort ? std::chrono::seconds(5) : std::chrono::seconds(30);
    FILE* results = bench::divertProgramOutput(echoFile());
    const std::string loadAtStart = bench::loadAverage();
    embeddedImages();
    QApplication application(argc, argv);
    setUpApplication(application);
    auto access = std::make_unique<SimulatedHidAccess>(1);
    SimulatedAdapter& adapter = access->adapter();
    MyWidget window(std::move(access));
    window.showMaximized();
    // Without a window manager (Xvfb) nothing maximizes the window: give it the screen.
    window.setGeometry(window.screen()->availableGeometry());

    // The watchdog connects within 500 ms; the two read-backs of a connection take about 2.2 s.
    if (!bench::runEventLoopUntil(
            [&] { return window.link->identityReplied() && !window.link->isBusy(); },
            std::chrono::seconds(20))) {
        std::fprintf(results, "the simulated adapter did not connect\n");
        return 1;
    }
    adapter.startPositionStream(REPORT_INTERVAL);
    Phase moving{};
    {
        Hand hand(adapter);
        bench::runEventLoopFor(std::chrono::seconds(2));
        moving = measure(window, period);
    }
    bench::runEventLoopFor(std::chrono::seconds(1));
    const Phase resting = measure(window, period);
    adapter.stopPositionStream();
    bench::runEventLoopFor(std::chrono::seconds(1));
    const Phase idle = measure(window, period);

    const QSize plot = window.graphWidget->size();
    std::fprintf(results,
                 "running program, %d x %d plot, simulated adapter streaming 1000 position reports "
                 "a second, process CPU time over %.0f s per phase\nload average at start: %s\n",
                 plot.width(), plot.height(), moving.wallSeconds, loadAtStart.c_str());
    const bool movingWithin = printPhase(results, "stick moving round a circle:", moving, 5);
    const bool restingWithin = printPhase(results, "stick at rest:", resting, 2);
    const bool idleWithin = printPhase(results, "idle, no reports:", idle, 0.5);
    std::fprintf(results, "load average at end: %s\n", bench::loadAverage().c_str());
    std::fclose(results);
    return isShort || (movingWithin && restingWithin && idleWithin) ? 0 : 1;
}
