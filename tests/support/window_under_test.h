#pragma once
// The real main window over simulated adapters, with its timers stopped so that a test runs the
// live-view tick, the watchdog and the keep-alive itself, when it wants them.

#include <QTest>
#include <memory>

#include "adapter/adapter_link.h"
#include "app/my_widget.h"
#include "simulator/simulated_adapter.h"

struct WindowUnderTest {
    SimulatedHidAccess* hid;
    std::unique_ptr<MyWidget> window;

    explicit WindowUnderTest(std::size_t adapterCount = 1) {
        auto access = std::make_unique<SimulatedHidAccess>(adapterCount);
        hid = access.get();
        window = std::make_unique<MyWidget>(std::move(access));
        for (QTimer* timer : {window->timer, window->timer2, window->timer3}) timer->stop();
    }

    SimulatedAdapter& adapter() { return hid->adapter(); }

    // Connects the first adapter and waits until the read-backs of the connection have gone out
    // and the model reply that ends each has been handled: after it no reply is still on its way
    // from the reader thread. There are two, unless the identity reply came before the first had
    // begun and took its place. Then forgets what the adapter received.
    [[nodiscard]] bool connectAndSettle() {
        window->commonCheckConnection();
        if (!window->link->isConnected()) return false;
        const bool settled = QTest::qWaitFor(
            [&] {
                return window->link->identityReplied() && !window->link->isBusy() &&
                       window->link->readsAnswered();
            },
            10'000);
        adapter().clearReceived();
        return settled;
    }
};
