#include "fault_hooks.h"

void FaultHooks::setOpenFails(bool fails, std::string reason) {
    std::lock_guard lock(mutex_);
    openFailure_ = std::move(reason);
    openFails_ = fails;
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
    readHeldWake_.notify_all();
}

void FaultHooks::unpluggedDuringClose() {
    std::lock_guard lock(mutex_);
    ++unplugsDuringClose_;
}

void FaultHooks::endHold() {
    std::lock_guard lock(mutex_);
    holdReads_ = false;
}
