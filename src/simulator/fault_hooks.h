#pragma once
// The faults a test can make a simulated adapter show: opens that fail with a reason, a callback
// registration that fails, writes that are taken but not kept, sends that fail, and an unplug that
// comes while a handle is being closed. The simulated adapter offers them as its own; its
// handles ask them at each step. Every method is safe to call from any thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "adapter/protocol.h"

class FaultHooks {
public:
    // Why an open fails while opens are made to fail, unless a test says otherwise.
    static constexpr const char* OPEN_FAILURE = "Permission denied";

    void setOpenFails(bool fails, std::string reason = OPEN_FAILURE);
    void setCallbackRegistrationFails(bool fails);
    // Writes of lines and settings are taken (and recorded) but not stored, as by an adapter
    // whose memory no longer keeps them.
    void setWritesIgnored(bool ignored);
    // Sends of reports for which `fails` says true fail and are not recorded; empty: none fail.
    // `fails` runs under the adapter's lock and must not call back into it.
    void setSendFails(std::function<bool(const protocol::OutputReport&)> fails);

    // For a test of an unplug that comes while a handle is being closed. From now on every read
    // of a reading handle holds until the adapter is unplugged, and once the handle's close has
    // asked its reader to stop, a thread of the handle's own unplugs the adapter: the close then
    // waits for a reader that ends on the read error. Returns once a reader holds, false if none
    // did within `timeout`. A holding reader keeps the handle to itself, so no send may come
    // before the close. The unplug ends the hold.
    bool unplugDuringNextClose(std::chrono::milliseconds timeout);
    // Held reads that ended on the unplug while their handle's close was waiting for them.
    int unplugsDuringClose() const;

protected:
    bool opensFail() const;
    std::string openFailure() const;
    bool registrationFails() const;
    bool writesIgnored() const;
    bool sendFails(const protocol::OutputReport& report) const;

    // The hold of unplugDuringNextClose: whether reads hold, that one now holds, that one ended
    // on the unplug during its close, and the unplug that ends the hold.
    bool holdsReads() const;
    void readHeld();
    void unpluggedDuringClose();
    void endHold();

private:
    mutable std::mutex mutex_;
    bool openFails_ = false;
    std::string openFailure_ = OPEN_FAILURE;
    bool registrationFails_ = false;
    bool writesIgnored_ = false;
    std::function<bool(const protocol::OutputReport&)> sendFails_;
    bool holdReads_ = false;
    int heldReads_ = 0;
    std::condition_variable readHeldWake_;
    int unplugsDuringClose_ = 0;
};
