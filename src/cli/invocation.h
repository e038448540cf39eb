#pragma once
// One command line, taken apart: the command's own arguments and the values of the options. The
// option table (command_table.h) says which field each option fills. Plain data; any thread.

#include <QString>
#include <QStringList>
#include <optional>

#include "guided/suggestion.h"
#include "session/adapter_list.h"

// The file name that stands for standard input (load) or standard output (save).
inline const QString STANDARD_STREAM = QStringLiteral("-");

struct Invocation {
    QStringList arguments;  // the command's own, after its name
    QString devicePath;     // --device; empty when not given
    QString serial;         // --serial; empty when not given
    bool json = false;
    bool force = false;
    bool dryRun = false;
    bool yes = false;
    bool quiet = false;
    bool verbose = false;
    std::optional<int> seconds;
    bool timestamps = false;
    std::optional<int> changes;  // monitor --changes: how far the stick must move to be printed
    double engageFraction = DEFAULT_ENGAGE_FRACTION;
    QString recordPath;  // --record; empty when not given
    QString fromPath;    // --from; empty when not given

    // The adapter as the user named it.
    AdapterRequest adapter() const { return {devicePath, serial}; }
};
