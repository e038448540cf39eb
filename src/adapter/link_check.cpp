// Links the adapter library alone: a build that pulls Qt Widgets or QCustomPlot into the adapter
// link fails here, since this program links neither.

#include <QCoreApplication>

#include "adapter_link.h"
#include "hidapi_access.h"
#include "status_display.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    HidapiAccess hid;
    SilentStatusDisplay status;
    AdapterLink link(hid, status);
    return link.isConnected() ? 1 : 0;
}
