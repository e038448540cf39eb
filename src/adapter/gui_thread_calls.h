#pragma once
// Calls that any thread hands to the GUI thread, run there in the order they were handed over.
// The calls wait in a mutex-guarded list; the first call of a batch posts one event that wakes
// the GUI thread for all that come before it runs.
//
// post() may be called from any thread while this object lives: whoever owns the posting thread
// stops it before this object goes. Calls still waiting then are dropped.

#include <QObject>
#include <functional>
#include <mutex>
#include <vector>

class GuiThreadCalls : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void post(std::function<void()> call);

protected:
    bool event(QEvent* event) override;

private:
    std::mutex mutex_;
    // Guarded by mutex_: the calls waiting, and whether an event is on its way for them.
    std::vector<std::function<void()>> waiting_;
    bool wakePosted_ = false;
};
