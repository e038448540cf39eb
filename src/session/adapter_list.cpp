#include "adapter_list.h"

#include <QStringList>
#include <algorithm>
#include <array>

#include "adapter/adapter_link.h"
#include "input_checks/shown_text.h"
#include "input_checks/text_table.h"

namespace {

QString openableText(const ListedAdapter& adapter) {
    if (!adapter.openable) return {};
    if (*adapter.openable) return QStringLiteral("yes");
    return QStringLiteral("no (%1)").arg(QString::fromStdString(adapter.openError));
}

QString orDash(const std::string& text) {
    return text.empty() ? QStringLiteral("-") : QString::fromStdString(text);
}

}  // namespace

std::vector<ListedAdapter> listAdapters(HidAccess& hid, bool tryOpen) {
    std::vector<ListedAdapter> adapters;
    for (const std::unique_ptr<HidDevice>& device : hid.listDevices(AdapterLink::ADAPTER_IDS)) {
        ListedAdapter adapter{device->info(), std::nullopt, {}};
        if (tryOpen) {
            adapter.openable = device->open();
            adapter.openError = device->openError();
            device->close();
        }
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

QString adaptersTable(const std::vector<ListedAdapter>& adapters) {
    const bool withOpenable =
        std::any_of(adapters.begin(), adapters.end(),
                    [](const ListedAdapter& a) { return a.openable.has_value(); });
    std::vector<QStringList> rows{
        {QStringLiteral("PATH"), QStringLiteral("SERIAL"), QStringLiteral("PRODUCT")}};
    if (withOpenable) rows.front() << QStringLiteral("CAN OPEN");
    for (const ListedAdapter& adapter : adapters) {
        rows.push_back({QString::fromStdString(adapter.info.path),
                        orDash(adapter.info.serialNumber), orDash(adapter.info.product)});
        if (withOpenable) rows.back() << openableText(adapter);
    }
    return alignedColumns(rows);
}

// The table ends in a line end, which a problem's text leaves off.
Result<std::string> chooseAdapter(HidAccess& hid, const AdapterRequest& request) {
    const std::vector<ListedAdapter> adapters = listAdapters(hid, false);
    if (adapters.empty())
        return Problem{
            QStringLiteral("no adapter (USB 16c0:0482) found; shifterctl doctor tells why"),
            Failure::NoAdapter};
    std::vector<ListedAdapter> chosen;
    for (const ListedAdapter& adapter : adapters)
        if ((request.path.isEmpty() || adapter.info.path == request.path.toStdString()) &&
            (request.serial.isEmpty() || adapter.info.serialNumber == request.serial.toStdString()))
            chosen.push_back(adapter);
    if (chosen.size() == 1) return chosen.front().info.path;
    if (chosen.empty()) {
        const QString where = request.path.isEmpty()
                                  ? QStringLiteral("with serial %1").arg(quoted(request.serial))
                                  : QStringLiteral("at %1").arg(printable(request.path));
        return Problem{QStringLiteral("no adapter %1; the adapters are:\n").arg(where) +
                           adaptersTable(adapters).chopped(1),
                       Failure::NoAdapter};
    }
    const QString several =
        request.serial.isEmpty()
            ? QStringLiteral("several adapters are connected")
            : QStringLiteral("several adapters have the serial %1").arg(quoted(request.serial));
    return Problem{several + QStringLiteral("; choose one with --device PATH or --serial SN:\n") +
                       adaptersTable(chosen).chopped(1),
                   Failure::Usage};
}
