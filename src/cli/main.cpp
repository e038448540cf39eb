// shifterctl: the command-line companion of the shifter calibration tool, over hidapi.

#include <QCoreApplication>

#include "adapter/hidapi_access.h"
#include "closed_streams.h"
#include "program.h"

int main(int argc, char** argv) {
    const ClosedStreams closed = openClosedStandardStreams();
    QCoreApplication application(argc, argv);
    HidapiAccess hid;
    return runShifterctlProgram(hid, closed);
}
