// shifterctl list: every adapter on the bus, each HID interface of a composite one on its own
// line, whether this user may open it, and which one the programs take when none is chosen.

#include <QJsonArray>
#include <QJsonObject>
#include <optional>

#include "cli/json_output.h"
#include "commands.h"
#include "session/adapter_list.h"

namespace {

QJsonObject adapterJson(const ListedAdapter& adapter, bool taken) {
    const DeviceInfo& info = adapter.info;
    return {
        {QStringLiteral("path"), QString::fromStdString(info.path)},
        {QStringLiteral("serial"), QString::fromStdString(info.serialNumber)},
        {QStringLiteral("product"), QString::fromStdString(info.product)},
        {QStringLiteral("interface"),
         info.interfaceNumber < 0 ? QJsonValue() : QJsonValue(info.interfaceNumber)},
        {QStringLiteral("usagePage"), info.usagePage},
        {QStringLiteral("usage"), info.usage},
        {QStringLiteral("canOpen"),
         adapter.openable ? QJsonValue(*adapter.openable) : QJsonValue()},
        {QStringLiteral("openError"), QString::fromStdString(adapter.openError)},
        {QStringLiteral("taken"), taken},
    };
}

}  // namespace

ExitCode runList(const Invocation& invocation, CliEnvironment& environment) {
    const std::vector<ListedAdapter> adapters = listAdapters(environment.hid, true);
    // Several entries leave a choice: the one taken without --device or --serial is marked, when
    // there is one.
    const Result<std::size_t> chosen = chooseAmong(adapters, {});
    const std::optional<std::size_t> taken =
        chosen ? std::optional(*chosen) : std::optional<std::size_t>();
    // A script reads an empty list; the exit code still says that there is no adapter.
    if (invocation.json) {
        QJsonArray listed;
        for (std::size_t index = 0; index < adapters.size(); ++index)
            listed.append(adapterJson(adapters[index], taken == index));
        printJson(outputDocument("list", {{QStringLiteral("adapters"), listed}}), environment.out);
    } else if (!adapters.empty()) {
        environment.out << adaptersTable(adapters, adapters.size() > 1 ? taken : std::nullopt);
    }
    if (!adapters.empty()) return EXIT_OK;
    environment.err << "no adapter (USB 16c0:0482) found; shifterctl doctor tells why\n";
    return EXIT_NO_ADAPTER;
}
