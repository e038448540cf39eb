#include "adapter_link.h"

#include "requests.h"

AdapterLink::AdapterLink(HidAccess& hid, StatusDisplay& status, DeviceIds ids, QObject* parent)
    : QObject(parent),
      sender_([this](const protocol::OutputReport& report, std::function<void(bool)> returned) {
          connection_.sendReport(report, std::move(returned));
      }),
      connection_(hid, ids, sender_, status),
      intake_(state_, connection_) {
    connection_.setReplyCallback(intake_.callback());
    connect(&intake_, &ReplyIntake::modelReported, this, &AdapterLink::modelReported);
    connect(&intake_, &ReplyIntake::identityReported, this, &AdapterLink::identityReported);
    connect(&intake_, &ReplyIntake::reportHandled, this, &AdapterLink::reportHandled);
    connect(&connection_, &Connection::opened, this, &AdapterLink::adapterConnected);
    watchdog_.setInterval(WATCHDOG_MS);
    keepAlive_.setInterval(KEEP_ALIVE_MS);
    connect(&watchdog_, &QTimer::timeout, this, &AdapterLink::commonCheckConnection);
    connect(&keepAlive_, &QTimer::timeout, this, &AdapterLink::sendMaintenanceMode);
}

AdapterLink::~AdapterLink() {
    close();
}

void AdapterLink::startSupervision() {
    watchdog_.start();
    keepAlive_.start();
}

void AdapterLink::commonReadValues() {
    sendReadBackSequence(sender_);
}

void AdapterLink::close() {
    watchdog_.stop();
    keepAlive_.stop();
    connection_.closeDevice();
}
