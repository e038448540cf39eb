#pragma once
// What a session works with: the HID access layer, how long to wait for each answer of the
// adapter, the trace of every report when one is asked for, where a write's progress is shown,
// the program's name for the files it saves, and where the values from before a write are kept. The
// program makes the real one; tests make their own. GUI thread only.

#include <QString>
#include <functional>
#include <memory>

#include "report_trace.h"

class HidAccess;

struct SessionEnvironment {
    // How long the adapter may take to answer one request.
    static constexpr int REPLY_TIMEOUT_MS = 3000;

    HidAccess& hid;
    int replyTimeoutMs = REPLY_TIMEOUT_MS;
    // Every report sent and received is traced while there is a trace.
    std::shared_ptr<const ReportTrace> trace = {};
    // Shows one line of progress in place of the one before; an empty text clears it. None: the
    // progress is not shown.
    std::function<void(const QString& text)> showProgress = {};
    // The program and its version, as the files it saves name it: "shifterctl 0.1".
    QString program = {};
    // Where the values from before a write are kept; empty: the state folder of the environment
    // (snapshots.h).
    QString stateFolder = {};
};
