/*
 * Queues calls under a mutex and runs them in batches from a posted Qt event.
 */
#include "gui_thread_calls.h"

#include <QCoreApplication>
#include <utility>

#include "handover_event.h"

namespace {
QEvent::Type runCallsEvent() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
}
}  // namespace

void GuiThreadCalls::post(std::function<void()> call) {
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(call));
        // A wake already posted will pick this call up too.
        if (std::exchange(wakePosted_, true)) return;
    }
    QCoreApplication::postEvent(this, new HandedOverEvent(runCallsEvent()));
}

bool GuiThreadCalls::event(QEvent* event) {
    HandedOverEvent::takeOver(event);
    if (event->type() != runCallsEvent()) return QObject::event(event);
    std::vector<std::function<void()>> calls;
    {
        const std::lock_guard lock(mutex_);
        // Emptied under the lock but run outside it, so a call may itself post(): that lands in
        // the fresh list and posts a new event.
        calls.swap(waiting_);
        wakePosted_ = false;
    }
    for (const std::function<void()>& call : calls) call();
    return true;
}
