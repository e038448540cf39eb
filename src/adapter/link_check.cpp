// Links the adapter library alone: a build that pulls Qt Widgets or QCustomPlot into the adapter
// link fails here, since this program links neither.

#include <QCoreApplication>

#include "adapter_link.h"
#include "hidapi_access.h"
#include "status_display.h"

namespace {
class SilentStatus : public StatusDisplay {
public:
    void showStatusEntry(int) override {}
    void showMessage(StatusMessage) override {}
    void setColour(StatusColour) override {}
    void setExplanation(const std::string&) override {}
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    HidapiAccess hid;
    SilentStatus status;
    AdapterLink link(hid, status);
    return link.isConnected() ? 1 : 0;
}
