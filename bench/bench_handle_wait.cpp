// How long the GUI thread waits for the adapter's handles: handing one send to the device's
// writer while its reader waits for input reports, and one close of a device whose threads run.
// Both run over the shipped hidapi backend, linked against the tests' stand-in for hidapi, whose
// reads wait their full time-out when no report comes, as an idle adapter's do.
//
//   bench_handle_wait [--short]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "adapter/adapter_link.h"
#include "adapter/hidapi_access.h"
#include "bench_support.h"
#include "fake_hidapi.h"

namespace {
const std::string PATH = "/dev/hidraw0";

std::unique_ptr<HidDevice> openReadingAdapter() {
    HidapiAccess hid;
    std::vector<std::unique_ptr<HidDevice>> listed = hid.listDevices(AdapterLink::ADAPTER_IDS);
    listed.front()->open();
    listed.front()->setInputReportCallback([](std::span<const std::uint8_t>) {});
    return std::move(listed.front());
}

double millisecondsOf(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void printRow(const char* what, std::vector<double> waits) {
    std::sort(waits.begin(), waits.end());
    std::printf(
        "%-40s median %6.3f ms   95th %6.3f ms   99th %6.3f ms   max %6.3f ms   (%zu runs)\n", what,
        waits[waits.size() / 2], waits[waits.size() * 95 / 100], waits[waits.size() * 99 / 100],
        waits.back(), waits.size());
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bool shortRun = bench::isShortRun(argc, argv);
    const int sends = shortRun ? 20 : 500;
    const int closes = shortRun ? 5 : 100;
    fake_hidapi::plugIn(PATH);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(0, 12'000);  // microseconds, across a read time-out

    std::vector<double> sendWaits;
    std::unique_ptr<HidDevice> device = openReadingAdapter();
    for (int n = 0; n < sends; ++n) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        QElapsedTimer clock;
        clock.start();
        device->send(protocol::maintenanceModeReport(), [](bool) {});
        sendWaits.push_back(millisecondsOf(clock));
    }
    device->close();

    std::vector<double> closeWaits;
    for (int n = 0; n < closes; ++n) {
        device = openReadingAdapter();
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        QElapsedTimer clock;
        clock.start();
        device->close();
        closeWaits.push_back(millisecondsOf(clock));
    }

    std::printf("GUI-thread wait for the handle (read time-out %d ms)\n",
                ReadingHidDevice::READ_TIMEOUT_MS);
    printRow("send while the reader waits for input", sendWaits);
    printRow("close with running threads", closeWaits);
    return 0;
}
