#pragma once
// Takes one held position's samples from the position reports of an open adapter link, by the
// settling rule (guided/settling.h): from the moment it is made it feeds each report within the
// stick's travel to a settling watch, and ends once the watch has taken the samples, the stick has
// not settled (or not left the previous position) within the rule's time-out, no position report
// has come for the silence limit, or the adapter is gone. It only listens: what the user is
// shown, and what skipping or stopping does, is its owner's. Both shifterctl's calibrate and the
// window's guided calibration take their positions through it. GUI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <vector>

#include "adapter/adapter_link.h"
#include "guided/held_positions.h"
#include "guided/settling.h"

class HeldPositionCapture : public QObject {
    Q_OBJECT
public:
    enum class End {
        Taken,      // the samples are taken()
        NoReports,  // no position report came for the silence limit, the adapter still there
        Unplugged,
        NeverLeft,  // the stick stayed in the previous position until the time-out
        TimedOut,   // it left, but did not settle
    };

    // `previous`: where the position asked for before this one was taken, if it was.
    HeldPositionCapture(AdapterLink& link, SettlingRule rule, int silenceLimitMs,
                        std::optional<SampleSpan> previous, QObject* parent = nullptr);

    // The user says the stick is in the position although it has not left the previous one.
    void confirmItIsThere() { watch_.confirmItIsThere(); }
    SettlingWatch::Phase phase() const { return watch_.phase(); }
    bool hasEnded() const { return ended_; }
    // The position's samples, once it has ended Taken.
    const std::vector<HeldSample>& taken() const { return watch_.taken(); }

signals:
    // A position report within the stick's travel, `at` after the capture began, and the phase
    // the watch is in after it.
    void reported(HeldSample sample, std::chrono::milliseconds at, SettlingWatch::Phase phase);
    // Emitted once; nothing is heard after it.
    void ended(HeldPositionCapture::End how);

private:
    void positionReported(int replyType);
    void checkPluggedIn();
    void silent();
    bool adapterGone() const;
    void end(End how);

    AdapterLink& link_;
    SettlingWatch watch_;
    int silenceLimitMs_;
    bool ended_ = false;
    QElapsedTimer clock_;
    QTimer silence_;  // restarted by every position report
    QTimer pluggedIn_;
};
