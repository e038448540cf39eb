#pragma once
// Closing the window, by its close button or by a termination signal, lets the writes reach the
// adapter first: the one that runs (a vertical write-back cut between its two reports would leave
// the adapter holding lines that the coupling forbids) and those queued behind it (a drop made
// just before the close is what the user set). The watchdog and the keep-alive stop, requests
// that wait or run are dropped, and the window closes once the writes are done, or after
// WRITE_FINISH_LIMIT_MS at most: what has not gone out by then is abandoned, each write-back
// naming on standard output the values it did not write, so that the program still ends within
// a second and a half whatever the adapter does. GUI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class AdapterLink;
class QWidget;

class OrderlyClose : public QObject {
    Q_OBJECT
public:
    // Room for the running write and two write-backs queued behind it (each report a gap apart),
    // with room left for closing the device.
    static constexpr int WRITE_FINISH_LIMIT_MS = 1000;

    // `stopSupervision` stops the window's watchdog and keep-alive ticks.
    OrderlyClose(AdapterLink& link, QWidget& window, std::function<void()> stopSupervision);

    // Asked by the window's close event: whether it may close now. If not, the window is closed
    // again once the running write has ended.
    bool mayClose();

private:
    void closeWhenWriteEnded();

    AdapterLink& link_;
    QWidget& window_;
    std::function<void()> stopSupervision_;
    bool writeEnded_ = false;
    QElapsedTimer sinceCloseAsked_;
    QTimer check_;
};
