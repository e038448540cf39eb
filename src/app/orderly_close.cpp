/*
 * A close that finds the link busy is refused and starts a poll, which closes the window itself
 * later.
 */
#include "orderly_close.h"

#include <QWidget>
#include <utility>

#include "adapter/adapter_link.h"

namespace {
constexpr int CHECK_INTERVAL_MS = 5;
}

OrderlyClose::OrderlyClose(AdapterLink& link, QWidget& window,
                           std::function<void()> stopSupervision)
    : link_(link), window_(window), stopSupervision_(std::move(stopSupervision)) {
    check_.setInterval(CHECK_INTERVAL_MS);
    connect(&check_, &QTimer::timeout, this, &OrderlyClose::closeWhenWriteEnded);
}

bool OrderlyClose::mayClose() {
    if (writeEnded_) return true;
    // Repeated close requests skip this block, so the time limit runs from the first one.
    if (!sinceCloseAsked_.isValid()) {
        sinceCloseAsked_.start();
        stopSupervision_();
        link_.sender().closeDown();
    }
    writeEnded_ = !link_.isBusy();
    if (!writeEnded_) check_.start();
    return writeEnded_;
}

void OrderlyClose::closeWhenWriteEnded() {
    if (link_.isBusy() && sinceCloseAsked_.elapsed() < WRITE_FINISH_LIMIT_MS) return;
    check_.stop();
    link_.sender().abandon();
    // Set before close(), whose close event asks mayClose again and must get true.
    writeEnded_ = true;
    window_.close();
}
