#pragma once
// The adapters on the bus as the command line shows them, and the choice of the one a session
// works on. GUI thread only.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "adapter/hid_access.h"
#include "input_checks/result.h"

struct ListedAdapter {
    DeviceInfo info;
    std::optional<bool> openable;  // known only when the listing tried to open it
    std::string openError;         // why it could not be opened
};

// Every adapter, in the platform's order. With `tryOpen` each is opened and closed again, which
// tells whether this user may open it; nothing is sent to it.
std::vector<ListedAdapter> listAdapters(HidAccess& hid, bool tryOpen);

// One line per adapter under a heading: path, serial number, product, interface number, usage page
// and usage, and, when known, whether it can be opened; with `taken`, a last column that marks
// the entry at that index, the one the programs take when none is chosen.
QString adaptersTable(const std::vector<ListedAdapter>& adapters,
                      std::optional<std::size_t> taken = std::nullopt);

// "ff00:0001": an interface's usage page and usage.
QString usageText(const DeviceInfo& info);

// Which adapter the user asked for: by its path (--device), by its serial number (--serial), or
// neither.
struct AdapterRequest {
    QString path;
    QString serial;
};

// The path of the adapter at the requested path, or with the requested serial number, or with
// neither the only one listed. Of several interfaces that match, the vendor-defined one is taken
// when it is the only such one: a composite adapter's other interfaces carry the same serial
// number and never answer. The problem says why there is none (Failure::NoAdapter), or lists
// them when several leave the choice to the user (Failure::Usage).
Result<std::string> chooseAdapter(HidAccess& hid, const AdapterRequest& request);
// The same among adapters already listed; the index of the one taken.
Result<std::size_t> chooseAmong(const std::vector<ListedAdapter>& adapters,
                                const AdapterRequest& request);
