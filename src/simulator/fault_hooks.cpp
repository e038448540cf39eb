/*
 * Holds the faults a simulated adapter is to play, as state guarded by mutex_ so that one thread
 * can set them while others ask. Most hooks are plain switches with a setter and a query. Two
 * involve waiting: unplugDuringNextClose() waits until a reader reports through readHeld(), and
 * waitForSendToReturn() keeps a sender until its delay and any hold are over. Unplugging ends both
 * kinds of send wait and clears the request to hold reads.
 */
#include "fault_hooks.h"

void FaultHooks::setOpenFails(bool fails, std::string reason) {
    std::lock_guard lock(mutex_);
    openFailure_ = std::move(reason);
    openFails_ = fails;
}

void FaultHooks::setOneHandlePerOpen(bool one) {
    std::lock_guard lock(mutex_);
    oneHandlePerOpen_ = one;
}

void FaultHooks::setCallbackRegistrationFails(bool fails) {
    std::lock_guard lock(mutex_);
    registrationFails_ = fails;
}

void FaultHooks::setWritesIgnored(bool ignored) {
    std::lock_guard lock(mutex_);
    writesIgnored_ = ignored;
}

void FaultHooks::setSendFails(std::function<bool(const protocol::OutputReport&)> fails) {
    std::lock_guard lock(mutex_);
    sendFails_ = std::move(fails);
}

// Asks for reads to be held, then waits for the first one; the wait releases the mutex so that
// readHeld() can count it. False means none came within the timeout, and the request then stays
// set until adapterUnplugged() clears it.
bool FaultHooks::unplugDuringNextClose(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    holdReads_ = true;
    heldReads_ = 0;
    return readHeldWake_.wait_for(lock, timeout, [this] { return heldReads_ > 0; });
}

int FaultHooks::unplugsDuringClose() const {
    std::lock_guard lock(mutex_);
    return unplugsDuringClose_;
}

bool FaultHooks::opensFail() const {
    std::lock_guard lock(mutex_);
    return openFails_;
}

std::string FaultHooks::openFailure() const {
    std::lock_guard lock(mutex_);
    return openFailure_;
}

bool FaultHooks::oneHandlePerOpen() const {
    std::lock_guard lock(mutex_);
    return oneHandlePerOpen_;
}

bool FaultHooks::registrationFails() const {
    std::lock_guard lock(mutex_);
    return registrationFails_;
}

bool FaultHooks::writesIgnored() const {
    std::lock_guard lock(mutex_);
    return writesIgnored_;
}

bool FaultHooks::sendFails(const protocol::OutputReport& report) const {
    std::lock_guard lock(mutex_);
    // An empty predicate fails no send. A set one runs with mutex_ held, so it must not call back
    // into these hooks.
    return sendFails_ && sendFails_(report);
}

bool FaultHooks::holdsReads() const {
    std::lock_guard lock(mutex_);
    return holdReads_;
}

void FaultHooks::readHeld() {
    {
        std::lock_guard lock(mutex_);
        ++heldReads_;
    }
    // Notified after the lock's scope ends, so the woken thread need not wait for this one to
    // release the mutex.
    readHeldWake_.notify_all();
}

void FaultHooks::unpluggedDuringClose() {
    std::lock_guard lock(mutex_);
    ++unplugsDuringClose_;
}

void FaultHooks::setSendDelay(std::chrono::milliseconds delay) {
    setSendDelay([delay](const protocol::OutputReport&) { return delay; });
}

void FaultHooks::setSendDelay(SendDelay delayOf) {
    std::lock_guard lock(mutex_);
    sendDelay_ = std::move(delayOf);
}

void FaultHooks::holdSends() {
    std::lock_guard lock(mutex_);
    sendsHeld_ = true;
}

void FaultHooks::releaseSends() {
    {
        std::lock_guard lock(mutex_);
        sendsHeld_ = false;
    }
    sendReturn_.notify_all();
}

int FaultHooks::sendsWaiting() const {
    std::lock_guard lock(mutex_);
    return sendsWaiting_;
}

void FaultHooks::setReadsFail(bool fail) {
    std::lock_guard lock(mutex_);
    readsFail_ = fail;
}

bool FaultHooks::readsFail() const {
    std::lock_guard lock(mutex_);
    return readsFail_;
}

// The delay and the hold end early when the adapter is unplugged, as a write to a device that
// has gone returns with an error.
bool FaultHooks::waitForSendToReturn(const protocol::OutputReport& report) {
    std::unique_lock lock(mutex_);
    // Counts a send through its delay as well as its hold, so sendsWaiting() includes sends that
    // would return on their own.
    ++sendsWaiting_;
    const auto delay = sendDelay_ ? sendDelay_(report) : std::chrono::milliseconds(0);
    const auto delayEnds = std::chrono::steady_clock::now() + delay;
    // Only unplugging cuts the delay short; releaseSends() also wakes this wait, but the predicate
    // sends it back to sleep until the deadline.
    sendReturn_.wait_until(lock, delayEnds, [this] { return !pluggedIn_; });
    // Comes after the delay, so a send waits for whichever ends later, the delay or the hold.
    sendReturn_.wait(lock, [this] { return !sendsHeld_ || !pluggedIn_; });
    --sendsWaiting_;
    // False tells the sender that the adapter was gone when the wait ended.
    return pluggedIn_;
}

void FaultHooks::adapterUnplugged() {
    {
        std::lock_guard lock(mutex_);
        pluggedIn_ = false;
        holdReads_ = false;
    }
    // Wakes every waiting send, since several may be held at once and each must see pluggedIn_
    // change.
    sendReturn_.notify_all();
}

void FaultHooks::adapterPluggedIn() {
    std::lock_guard lock(mutex_);
    pluggedIn_ = true;
}
