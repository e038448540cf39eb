#pragma once
// An event that another thread builds and posts to an object of the GUI thread, with the
// hand-over announced to ThreadSanitizer.
//
// Qt's event queue orders everything the posting thread did before posting an event before the
// GUI thread's handling of it. A Qt that is not built with ThreadSanitizer (a distribution's)
// keeps that ordering out of its sight, so the hand-over is announced to it here: otherwise the
// event itself would look like a race, and only a suppression broad enough to hide real races in
// the handlers would quiet it. What the event asks for is guarded by a mutex of its own.

#include <QEvent>

#if defined(__SANITIZE_THREAD__)
#define SHIFTER_ANNOUNCE_HANDOVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SHIFTER_ANNOUNCE_HANDOVER 1
#endif
#endif

#ifdef SHIFTER_ANNOUNCE_HANDOVER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// The posting thread builds it and posts it; from then on only the GUI thread touches it, and Qt
// deletes it there, once handled or when the receiver goes first. The receiver's event() calls
// takeOver() before it reads anything the poster left. Final, so that the hand-over is announced
// once the whole object is built, and taken back before any of it is torn down.
class HandedOverEvent final : public QEvent {
public:
    explicit HandedOverEvent(QEvent::Type type) : QEvent(type) { handOver(this); }
    ~HandedOverEvent() override { takeOver(this); }
    HandedOverEvent(const HandedOverEvent&) = delete;
    HandedOverEvent& operator=(const HandedOverEvent&) = delete;

    static void takeOver([[maybe_unused]] QEvent* event) {
#ifdef SHIFTER_ANNOUNCE_HANDOVER
        __tsan_acquire(event);
#endif
    }

private:
    static void handOver([[maybe_unused]] QEvent* event) {
#ifdef SHIFTER_ANNOUNCE_HANDOVER
        __tsan_release(event);
#endif
    }
};
