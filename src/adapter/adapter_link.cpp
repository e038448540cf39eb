/*
 * Ties sender, connection and intake together: output reports go from sender_ through connection_
 * to the device, and replies come back through intake_ into state_ and out as signals.
 */
#include "adapter_link.h"

AdapterLink::AdapterLink(HidAccess& hid, StatusDisplay& status, DeviceIds ids, QObject* parent)
    : QObject(parent),
      sender_([this](const protocol::OutputReport& report, std::function<void(bool)> returned) {
          // sender_ is built before connection_, so nothing may be sent until the constructor's
          // initialisers have run.
          connection_.sendReport(report, std::move(returned));
      }),
      connection_(hid, ids, sender_, status),
      intake_(state_) {
    connection_.setReplyCallback(intake_.callback());
    // The connection hears each reply before anyone outside the link does.
    connect(&intake_, &ReplyIntake::identityReported, &connection_, &Connection::identityReceived);
    connect(&intake_, &ReplyIntake::reportHandled, &connection_, &Connection::replyReceived);
    connect(&intake_, &ReplyIntake::modelReported, this, &AdapterLink::modelReported);
    connect(&intake_, &ReplyIntake::identityReported, this, &AdapterLink::identityReported);
    connect(&intake_, &ReplyIntake::reportHandled, this, &AdapterLink::reportHandled);
    connect(&connection_, &Connection::readBackAnswered, this, &AdapterLink::readBackAnswered);
    connect(&connection_, &Connection::opened, this, &AdapterLink::adapterConnected);
    keepAlive_.setInterval(KEEP_ALIVE_MS);
    connect(&keepAlive_, &QTimer::timeout, this, &AdapterLink::sendMaintenanceMode);
}

AdapterLink::~AdapterLink() {
    // intake_ is declared after connection_ and so destroyed before it; leaving the closing to
    // Connection's destructor would let the reader call into an intake already gone.
    close();
}

void AdapterLink::startKeepAlive() {
    keepAlive_.start();
}

void AdapterLink::close() {
    keepAlive_.stop();
    connection_.closeDevice();
}
