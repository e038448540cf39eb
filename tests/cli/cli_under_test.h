#pragma once
// shifterctl's command lines run in-process against simulated adapters, with their output
// captured, and the report checks the command tests share.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <vector>

#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "report_text.h"
#include "simulator/simulated_adapter.h"

struct CliUnderTest {
    // Short enough that a test of an adapter that never answers ends soon.
    static constexpr int TEST_REPLY_TIMEOUT_MS = 500;

    explicit CliUnderTest(std::size_t adapterCount = 1) : hid(adapterCount) {
        environment.replyTimeoutMs = TEST_REPLY_TIMEOUT_MS;
        environment.stateFolder = stateFolder.filePath(QStringLiteral("shifter-calibration"));
    }

    SimulatedAdapter& adapter(std::size_t index = 0) { return hid.adapter(index); }

    // Runs "shifterctl ARGUMENTS..." and keeps what it printed.
    int run(QStringList arguments) {
        outText.clear();
        errText.clear();
        arguments.prepend(QStringLiteral("shifterctl"));
        const int code = runShifterctl(arguments, environment);
        out.flush();
        err.flush();
        return code;
    }

    // Where the values from before each write are kept: the test's own.
    QTemporaryDir stateFolder;
    SimulatedHidAccess hid;
    QString outText;
    QString errText;
    QTextStream out{&outText};
    QTextStream err{&errText};
    CliEnvironment environment{{hid}, out, err};
};

// The reports without the keep-alives that the 5 s timer may slip in between two sequences: a
// maintenance report that does not open a read-back.
inline std::vector<ReceivedReport> withoutKeepAlives(const std::vector<ReceivedReport>& reports) {
    std::vector<ReceivedReport> kept;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const bool opensReadBack =
            i + 1 < reports.size() && reportText(reports[i + 1].bytes) == READ_BACK[1];
        if (reportText(reports[i].bytes) != MAINTENANCE || opensReadBack)
            kept.push_back(reports[i]);
    }
    return kept;
}

// The reports that write something to the adapter: lines and settings.
inline bool isWrite(const ReceivedReport& report) {
    using namespace protocol;
    switch (report.bytes[1]) {
        case CMD_WRITE_SETTING:
        case CMD_GEAR_LINES:
        case CMD_SEQ_LINES:
        case CMD_X_LINE_1:
        case CMD_X_LINE_2:
            return true;
        default:
            return false;
    }
}

inline QStringList writesIn(const std::vector<ReceivedReport>& reports) {
    QStringList writes;
    for (const ReceivedReport& report : reports)
        if (isWrite(report)) writes << reportText(report.bytes);
    return writes;
}

// Which writes came less than a report gap after the report before them, by index; empty when
// every one kept the gap.
inline QStringList writesTooEarly(const std::vector<ReceivedReport>& reports) {
    return reportsTooEarly(reports, isWrite);
}
