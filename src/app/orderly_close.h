#pragma once
// Closing the window, by its close button or by a termination signal, lets a write sequence that
// has begun reach its end first: a vertical write-back cut between its two reports would leave
// the adapter holding lines that the coupling forbids. The watchdog and the keep-alive stop,
// requests that wait or run are dropped, and the window closes once the running write is done,
// or after WRITE_FINISH_LIMIT_MS at most, so that the program still ends within a second
// whatever the adapter does. GUI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class AdapterLink;
class QWidget;

class OrderlyClose : public QObject {
    Q_OBJECT
public:
    // At most one report gap and one send, with room left for closing the device.
    static constexpr int WRITE_FINISH_LIMIT_MS = 500;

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
