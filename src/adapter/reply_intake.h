#pragma once
// Receives the adapter's input reports. The device's reader thread only copies each report
// into a queue; the GUI thread takes what is queued in batches and handles the reports one by
// one with commonSampleHandler, in the order they came, and the echoes of a batch leave for
// standard output together, with one write.
//
// A report that comes after a quiet spell is taken at once: the reader posts one event to the GUI
// thread. While reports keep coming, the GUI thread comes back for them every DRAIN_INTERVAL_MS
// by itself and the reader posts nothing more, so that a full-speed adapter (1000 reports a
// second) wakes the GUI thread forty times a second rather than a thousand. The live view's tick
// takes what is queued before it draws, so a report is on screen at the next tick whatever the
// interval; the interval only delays echoes and replies while reports stream.
//
// The queue holds at most QUEUE_LIMIT reports (4.3 MB of the largest full-speed reports). A
// report that finds it full is dropped and counted. Drops in a row of batches make one overload;
// when it ends (a batch comes without drops, or nothing more comes) the GUI thread writes, after
// the reports that were taken before it, the one diagnostic line "N input reports dropped: the
// program could not keep up" with the overload's total.
//
// callback() may be called from any thread while this object lives; everything else runs on the
// GUI thread.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "adapter_state.h"
#include "hid_access.h"

class ReplyIntake : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t QUEUE_LIMIT = 65536;
    static constexpr int DRAIN_INTERVAL_MS = 25;

    explicit ReplyIntake(AdapterState& state, QObject* parent = nullptr);
    // An overload still going on is reported as it stands.
    ~ReplyIntake() override;

    // The input-report callback to register with the HID layer; callable from any thread while
    // this object lives. Whoever owns the reader must stop it before this object goes.
    InputReportCallback callback();

    // Handles everything queued now, in order.
    void handleQueued();

    // Echoes the report to standard output, decodes it into the adapter state and tells of
    // identity and model replies. A report shorter than 9 bytes is echoed and otherwise ignored.
    void commonSampleHandler(std::span<const std::uint8_t> report);

signals:
    // A model reply carrying the code of a known shifter model.
    void modelReported(int model);
    // An identity reply.
    void identityReported(protocol::AdapterIdentity identity);
    // A report of at least 9 bytes has been decoded into the adapter state, last of all.
    void reportHandled(int replyType);

protected:
    // Takes the reports queued when the reader asked for it.
    bool event(QEvent* event) override;

private:
    // Reports laid end to end, and the reports dropped after them because the queue was full.
    struct Batch {
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> ends;
        std::uint64_t dropped = 0;
    };

    void enqueue(std::span<const std::uint8_t> report);
    // Writes the line of an overload that has ended.
    void reportDrops();

    AdapterState& state_;
    std::mutex queueMutex_;
    // Guarded by queueMutex_: the queue, and whether the GUI thread will come for it (a call is
    // posted or the drain timer runs), in which case the reader posts nothing.
    Batch queued_;
    bool drainComing_ = false;
    QTimer drainTimer_;
    // GUI thread: the storage of the last batch handled, kept for the next, and the echo line.
    Batch spare_;
    // Reports dropped in the overload not yet reported.
    std::uint64_t droppedUnreported_ = 0;
    std::string echo_;
};
