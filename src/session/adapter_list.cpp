/*
 * Turns the devices found on the bus into plain records, formats those as a text table, and picks
 * the one entry a request means. Listing comes first, and both the table and the choice work on
 * the resulting vector, so an index from the choice is valid only for the list it was made from.
 * When the choice fails, the same table is built into the problem text, so the user sees the
 * candidates.
 */
#include "adapter_list.h"

#include <QStringList>
#include <algorithm>
#include <array>

#include "adapter/adapter_link.h"
#include "input_checks/shown_text.h"
#include "input_checks/text_table.h"

namespace {

QString openableText(const ListedAdapter& adapter) {
    // Not tried is distinct from refused: without an attempt the cell stays empty instead of
    // reading "no".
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

QString usageText(const DeviceInfo& info) {
    // Four is the minimum width, padded with zeros in lower-case hex, so a usage of 0x20 gives
    // "0020".
    return QStringLiteral("%1:%2")
        .arg(info.usagePage, 4, 16, QLatin1Char('0'))
        .arg(info.usage, 4, 16, QLatin1Char('0'));
}

QString adaptersTable(const std::vector<ListedAdapter>& adapters,
                      std::optional<std::size_t> taken) {
    // One entry that was tried is enough to add the column, for the heading and for each row
    // alike, which keeps the cells under their headings.
    const bool withOpenable =
        std::any_of(adapters.begin(), adapters.end(),
                    [](const ListedAdapter& a) { return a.openable.has_value(); });
    std::vector<QStringList> rows{{QStringLiteral("PATH"), QStringLiteral("SERIAL"),
                                   QStringLiteral("PRODUCT"), QStringLiteral("INTERFACE"),
                                   QStringLiteral("USAGE")}};
    if (withOpenable) rows.front() << QStringLiteral("CAN OPEN");
    for (const ListedAdapter& adapter : adapters) {
        const DeviceInfo& info = adapter.info;
        rows.push_back(
            {QString::fromStdString(info.path), orDash(info.serialNumber), orDash(info.product),
             info.interfaceNumber < 0 ? QStringLiteral("-") : QString::number(info.interfaceNumber),
             usageText(info)});
        if (withOpenable) rows.back() << openableText(adapter);
    }
    if (taken) {
        rows.front() << QStringLiteral("TAKEN");
        // Row 0 is the heading, so adapter 0 sits in rows[1]. The index must be below the number
        // of adapters; nothing checks it here.
        rows[*taken + 1] << QStringLiteral("yes");
    }
    return alignedColumns(rows);
}

Result<std::size_t> chooseAmong(const std::vector<ListedAdapter>& adapters,
                                const AdapterRequest& request) {
    if (adapters.empty())
        return Problem{
            QStringLiteral("no adapter (USB 16c0:0482) found; shifterctl doctor tells why"),
            Failure::NoAdapter};
    std::vector<std::size_t> matching;
    for (std::size_t index = 0; index < adapters.size(); ++index) {
        const DeviceInfo& info = adapters[index].info;
        // An empty field of the request sets no condition: with both empty every adapter matches,
        // with both filled in an adapter must meet both.
        if ((request.path.isEmpty() || info.path == request.path.toStdString()) &&
            (request.serial.isEmpty() || info.serialNumber == request.serial.toStdString()))
            matching.push_back(index);
    }
    std::vector<std::size_t> vendorDefined;
    std::ranges::copy_if(matching, std::back_inserter(vendorDefined),
                         [&](std::size_t index) { return isVendorDefined(adapters[index].info); });
    // A single match is taken even when it is not vendor-defined. Otherwise a lone vendor-defined
    // match decides: of matches 0, 1 and 2 with only 2 vendor-defined, 2 is returned. With two
    // vendor-defined ones the choice goes back to the user.
    if (matching.size() == 1) return matching.front();
    if (vendorDefined.size() == 1) return vendorDefined.front();
    if (matching.empty()) {
        // Something was requested if this is reached, since an empty request matches every entry
        // of a non-empty list. So without a path there is a serial number to name.
        const QString where = request.path.isEmpty()
                                  ? QStringLiteral("with serial %1").arg(quoted(request.serial))
                                  : QStringLiteral("at %1").arg(printable(request.path));
        return Problem{QStringLiteral("no adapter %1; the adapters are:\n").arg(where) +
                           adaptersTable(adapters).chopped(1),
                       Failure::NoAdapter};
    }
    // Only the matching entries are listed, the ones that are not vendor-defined included.
    std::vector<ListedAdapter> several;
    for (const std::size_t index : matching) several.push_back(adapters[index]);
    const QString severalText =
        request.serial.isEmpty()
            ? QStringLiteral("several adapters are connected")
            : QStringLiteral("several adapters have the serial %1").arg(quoted(request.serial));
    return Problem{severalText +
                       QStringLiteral("; choose one with --device PATH or --serial SN:\n") +
                       adaptersTable(several).chopped(1),
                   Failure::Usage};
}

// The table ends in a line end, which a problem's text leaves off.
Result<std::string> chooseAdapter(HidAccess& hid, const AdapterRequest& request) {
    // Listed without opening any adapter, so a table in the problem text has no CAN OPEN column.
    const std::vector<ListedAdapter> adapters = listAdapters(hid, false);
    const Result<std::size_t> chosen = chooseAmong(adapters, request);
    if (!chosen) return chosen.problem();
    return adapters[*chosen].info.path;
}
