#pragma once
// Receives the adapter's input reports: the HID layer's thread only copies and posts them, as
// events into the GUI thread's event queue, and commonSampleHandler handles them there, in order.

#include <QObject>
#include <cstdint>
#include <span>

#include "adapter_state.h"
#include "hid_access.h"

class Connection;

class ReplyIntake : public QObject {
    Q_OBJECT
public:
    ReplyIntake(AdapterState& state, Connection& connection, QObject* parent = nullptr);

    // The input-report callback to register with the HID layer; callable from any thread while
    // this object lives. Whoever owns the reader must stop it before this object goes.
    InputReportCallback callback();

    // Echoes the report to standard output, decodes it into the adapter state and acts on
    // identity and model replies. A report shorter than 9 bytes is echoed and otherwise ignored.
    void commonSampleHandler(std::span<const std::uint8_t> report);

signals:
    // A model reply carrying the code of a known shifter model.
    void modelReported(int model);
    // An identity reply, after the connection has taken note of it.
    void identityReported(protocol::AdapterIdentity identity);
    // A report of at least 9 bytes has been decoded into the adapter state, last of all.
    void reportHandled(int replyType);

protected:
    // Handles the reports that the callback posted.
    bool event(QEvent* event) override;

private:
    AdapterState& state_;
    Connection& connection_;
};
