#pragma once
// A connection of the real window whose replies have all been handled.

#include <QSignalSpy>

#include "adapter/reply_intake.h"
#include "window_under_test.h"

// Connects and settles as WindowUnderTest does, then waits until the model reply that ends each
// of the connection's two read-backs has been handled: after it no reply is still on its way
// from the reader thread, and none will come unasked.
[[nodiscard]] inline bool connectAndHandleEveryReply(WindowUnderTest& test) {
    QSignalSpy modelReplies(test.window->replyIntake.get(), &ReplyIntake::modelReported);
    return test.connectAndSettle() && QTest::qWaitFor([&] { return modelReplies.size() == 2; });
}
