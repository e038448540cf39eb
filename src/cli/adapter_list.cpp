#include "adapter_list.h"

#include <QStringList>
#include <algorithm>
#include <array>

#include "adapter/adapter_link.h"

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

void printAdapters(const std::vector<ListedAdapter>& adapters, QTextStream& out) {
    const bool withOpenable =
        std::any_of(adapters.begin(), adapters.end(),
                    [](const ListedAdapter& a) { return a.openable.has_value(); });
    std::vector<QStringList> rows{{QStringLiteral("PATH"), QStringLiteral("SERIAL"),
                                   QStringLiteral("PRODUCT"), QStringLiteral("CAN OPEN")}};
    for (const ListedAdapter& adapter : adapters)
        rows.push_back({QString::fromStdString(adapter.info.path),
                        orDash(adapter.info.serialNumber), orDash(adapter.info.product),
                        openableText(adapter)});
    const qsizetype columns = withOpenable ? 4 : 3;
    std::array<qsizetype, 4> widths{};
    for (const QStringList& row : rows)
        for (qsizetype column = 0; column < columns; ++column)
            widths[column] = std::max(widths[column], row[column].size());
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype column = 0; column < columns; ++column)
            line +=
                column + 1 < columns ? row[column].leftJustified(widths[column] + 2) : row[column];
        out << line << '\n';
    }
}

AdapterChoice chooseAdapter(HidAccess& hid, const QString& requestedPath, QTextStream& err) {
    const std::vector<ListedAdapter> adapters = listAdapters(hid, false);
    if (adapters.empty()) {
        err << "no adapter (USB 16c0:0482) found; shifterctl doctor tells why\n";
        return {EXIT_NO_ADAPTER, {}};
    }
    if (!requestedPath.isEmpty()) {
        const std::string path = requestedPath.toStdString();
        const bool listed =
            std::any_of(adapters.begin(), adapters.end(),
                        [&](const ListedAdapter& a) { return a.info.path == path; });
        if (listed) return {EXIT_OK, path};
        err << "no adapter at " << requestedPath << "; the adapters are:\n";
        printAdapters(adapters, err);
        return {EXIT_NO_ADAPTER, {}};
    }
    if (adapters.size() > 1) {
        err << "several adapters are connected; choose one with --device PATH:\n";
        printAdapters(adapters, err);
        return {EXIT_USAGE, {}};
    }
    return {EXIT_OK, adapters.front().info.path};
}
