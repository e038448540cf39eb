// shifterctl list: every adapter on the bus, whether this user may open it.

#include <QJsonArray>
#include <QJsonObject>

#include "cli/json_output.h"
#include "commands.h"
#include "session/adapter_list.h"

ExitCode runList(const Invocation& invocation, CliEnvironment& environment) {
    const std::vector<ListedAdapter> adapters = listAdapters(environment.hid, true);
    if (adapters.empty()) {
        environment.err << "no adapter (USB 16c0:0482) found; shifterctl doctor tells why\n";
        return EXIT_NO_ADAPTER;
    }
    if (!invocation.json) {
        environment.out << adaptersTable(adapters);
        return EXIT_OK;
    }
    QJsonArray listed;
    for (const ListedAdapter& adapter : adapters)
        listed.append(QJsonObject{
            {QStringLiteral("path"), QString::fromStdString(adapter.info.path)},
            {QStringLiteral("serial"), QString::fromStdString(adapter.info.serialNumber)},
            {QStringLiteral("product"), QString::fromStdString(adapter.info.product)},
            {QStringLiteral("canOpen"),
             adapter.openable ? QJsonValue(*adapter.openable) : QJsonValue()},
            {QStringLiteral("openError"), QString::fromStdString(adapter.openError)},
        });
    printJson(outputDocument("list", {{QStringLiteral("adapters"), listed}}), environment.out);
    return EXIT_OK;
}
