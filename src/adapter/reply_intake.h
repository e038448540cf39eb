#pragma once
// Receives the adapter's input reports: the HID layer's thread only copies and posts them, and
// commonSampleHandler handles them on the GUI thread, in order.

#include <QObject>
#include <cstdint>
#include <span>

#include "adapter_state.h"
#include "hid_access.h"

class Connection;
class ReportSender;
class StatusDisplay;

class ReplyIntake : public QObject {
    Q_OBJECT
public:
    ReplyIntake(AdapterState& state, Connection& connection, ReportSender& sender,
                StatusDisplay& status, QObject* parent = nullptr);
    // Closes the connection's device first, so that its reader thread stops posting here.
    ~ReplyIntake() override;

    // The input-report callback to register with the HID layer; callable from any thread while
    // this object lives.
    InputReportCallback callback();

    // Echoes the report to standard output, decodes it into the adapter state and acts on
    // identity and model replies. A report shorter than 9 bytes is echoed and otherwise ignored.
    void commonSampleHandler(std::span<const std::uint8_t> report);

signals:
    // A model reply carrying 25, 27 or 29.
    void modelReported(int model);

private:
    AdapterState& state_;
    Connection& connection_;
    ReportSender& sender_;
    StatusDisplay& status_;
};
