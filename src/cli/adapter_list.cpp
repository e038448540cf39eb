/*
 * Lists the connected shifter adapters, prints them as a table and settles on the one a command
 * works with. A listing can open each adapter as a trial, but choosing one lists them without
 * opening any. The choice carries an exit code and a path, and the path is filled only with
 * EXIT_OK. Otherwise the reason goes to err, with the adapters to pick from if there are any.
 */
#include "adapter_list.h"

#include <QStringList>
#include <algorithm>
#include <array>

#include "adapter/adapter_link.h"
#include "input_checks/shown_text.h"
#include "text_table.h"

namespace {

// An adapter that was not tried gives an empty cell; a failed trial gives its error, as in "no
// (access denied)".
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
            // Each trial open is closed again before the next device. Without tryOpen, openable
            // stays nullopt, which means "not tried" and not "failed".
            adapter.openable = device->open();
            adapter.openError = device->openError();
            device->close();
        }
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

void printAdapters(const std::vector<ListedAdapter>& adapters, QTextStream& out) {
    // The header and the rows take the extra cell on this one condition, so they keep the same
    // number of columns.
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
    out << alignedColumns(rows);
}

AdapterChoice chooseAdapter(HidAccess& hid, const AdapterRequest& request, QTextStream& err) {
    const std::vector<ListedAdapter> adapters = listAdapters(hid, false);
    if (adapters.empty()) {
        err << "no adapter (USB 16c0:0482) found; shifterctl doctor tells why\n";
        return {EXIT_NO_ADAPTER, {}};
    }
    // An empty path or serial matches every adapter; when both are given, both must match. An
    // empty request therefore succeeds only with exactly one adapter connected.
    std::vector<ListedAdapter> chosen;
    for (const ListedAdapter& adapter : adapters)
        if ((request.path.isEmpty() || adapter.info.path == request.path.toStdString()) &&
            (request.serial.isEmpty() || adapter.info.serialNumber == request.serial.toStdString()))
            chosen.push_back(adapter);
    if (chosen.size() == 1) return {EXIT_OK, chosen.front().info.path};
    if (chosen.empty()) {
        err << "no adapter "
            << (request.path.isEmpty()
                    ? QStringLiteral("with serial %1").arg(quoted(request.serial))
                    : QStringLiteral("at %1").arg(printable(request.path)))
            << "; the adapters are:\n";
        printAdapters(adapters, err);
        return {EXIT_NO_ADAPTER, {}};
    }
    err << (request.serial.isEmpty()
                ? QStringLiteral("several adapters are connected")
                : QStringLiteral("several adapters have the serial %1").arg(quoted(request.serial)))
        << "; choose one with --device PATH or --serial SN:\n";
    printAdapters(chosen, err);
    return {EXIT_USAGE, {}};
}
