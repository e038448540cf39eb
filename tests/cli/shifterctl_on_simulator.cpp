// shifterctl as its main() runs it, signal handlers and all, against one simulated adapter
// instead of hidapi, for the tests that send it real signals.
//
// Each report that reaches the adapter is written to standard error as it arrives, before the
// adapter takes it: "adapter received 0 10 2 188 1 44". SHIFTER_SLOW_REPORTS names reports
// whose write takes long, as a slow device's does: entries "TEXT@N=MS" separated by ';', where
// TEXT is the report as reportText spells it, N which time it arrives (1 the first) and MS how
// long its write takes. SHIFTER_POSITIONS_EVERY_MS makes the adapter send position reports that
// often.

#include <unistd.h>

#include <QCoreApplication>
#include <QMap>
#include <QString>
#include <chrono>

#include "cli/closed_streams.h"
#include "cli/program.h"
#include "report_text.h"
#include "simulator/simulated_adapter.h"

namespace {

struct SlowReport {
    int occurrence = 1;
    int ms = 0;
};

QMultiMap<QString, SlowReport> slowReports() {
    QMultiMap<QString, SlowReport> slow;
    for (const QString& entry : qEnvironmentVariable("SHIFTER_SLOW_REPORTS").split(u';')) {
        const QString text = entry.section(u'@', 0, 0);
        const QString when = entry.section(u'@', 1);
        if (!text.isEmpty())
            slow.insert(text, {when.section(u'=', 0, 0).toInt(), when.section(u'=', 1).toInt()});
    }
    return slow;
}

}  // namespace

int main(int argc, char** argv) {
    const ClosedStreams closed = openClosedStandardStreams();
    QCoreApplication application(argc, argv);
    SimulatedHidAccess hid;
    const QMultiMap<QString, SlowReport> slow = slowReports();
    QMap<QString, int> arrivals;
    // Runs on the device's writer thread as the write begins; the write then takes that long.
    hid.adapter().setSendDelay([&](const protocol::OutputReport& report) {
        const QString text = reportText(report);
        const QByteArray line = "adapter received " + text.toLatin1() + '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        const int arrival = ++arrivals[text];
        for (const SlowReport& entry : slow.values(text))
            if (entry.occurrence == arrival) return std::chrono::milliseconds(entry.ms);
        return std::chrono::milliseconds(0);
    });
    if (const int every = qEnvironmentVariableIntValue("SHIFTER_POSITIONS_EVERY_MS"); every > 0)
        hid.adapter().startPositionStream(std::chrono::milliseconds(every));
    return runShifterctlProgram(hid, closed);
}
