#pragma once
// The faults a test can make a simulated adapter show: opens that fail with a reason, opens that
// give one handle (as on a platform that cannot open a device twice), a callback registration
// that fails, writes that are taken but not kept, sends that fail, sends that take long or are
// held, reads that fail, and an unplug that comes while a handle is being closed. The simulated
// adapter offers them as its own; its handles ask them at each step. Every method is safe to call
// from any thread.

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
    // From now on an open gives one handle, which reads and writes, rather than a reading handle
    // and a writing one: the device then makes its sends between two reads, on one thread.
    void setOneHandlePerOpen(bool one);
    void setCallbackRegistrationFails(bool fails);
    // Writes of lines and settings are taken (and recorded) but not stored, as by an adapter
    // whose memory no longer keeps them.
    void setWritesIgnored(bool ignored);
    // Sends of reports for which `fails` says true fail and are not recorded; empty: none fail.
    // `fails` runs under the adapter's lock and must not call back into it.
    void setSendFails(std::function<bool(const protocol::OutputReport&)> fails);

    // Every send takes this long before it reaches the adapter, as by an adapter that does not
    // take a report at once; 0: none.
    void setSendDelay(std::chrono::milliseconds delay);
    // Each send takes as long as `delayOf` says for its report. `delayOf` runs on the sending
    // thread, under the hooks' lock, and must not call back into the adapter.
    using SendDelay = std::function<std::chrono::milliseconds(const protocol::OutputReport&)>;
    void setSendDelay(SendDelay delayOf);
    // From now on every send stays in the adapter's hands until releaseSends(), as a write held
    // in the kernel does. An unplug ends a held send as a failure.
    void holdSends();
    void releaseSends();
    // Sends that are being delayed or held now.
    int sendsWaiting() const;
    // Every read of an open handle fails from now on, as if the device had gone, though it stays
    // listed and opens again.
    void setReadsFail(bool fail);

    // For a test of an unplug that comes while a handle is being closed. From now on every read
    // of a reading handle holds until the adapter is unplugged, and once the handle's close has
    // asked its reader to stop, a thread of the handle's own unplugs the adapter: the close then
    // waits for a reader that ends on the read error. Returns once a reader holds, false if none
    // did within `timeout`. A holding reader keeps its handle to itself: with one handle per open,
    // no send may come before the close. The unplug ends the hold.
    bool unplugDuringNextClose(std::chrono::milliseconds timeout);
    // Held reads that ended on the unplug while their handle's close was waiting for them.
    int unplugsDuringClose() const;

protected:
    bool opensFail() const;
    std::string openFailure() const;
    bool oneHandlePerOpen() const;
    bool registrationFails() const;
    bool writesIgnored() const;
    bool sendFails(const protocol::OutputReport& report) const;
    bool readsFail() const;
    // Waits out the report's send delay and a hold; false when the adapter is unplugged before
    // they end.
    bool waitForSendToReturn(const protocol::OutputReport& report);

    // The hold of unplugDuringNextClose: whether reads hold, that one now holds, and that one
    // ended on the unplug during its close.
    bool holdsReads() const;
    void readHeld();
    void unpluggedDuringClose();

    // The adapter's plug: an unplug ends the read hold and fails the sends that wait.
    void adapterUnplugged();
    void adapterPluggedIn();

private:
    mutable std::mutex mutex_;
    bool openFails_ = false;
    std::string openFailure_ = OPEN_FAILURE;
    bool oneHandlePerOpen_ = false;
    bool registrationFails_ = false;
    bool writesIgnored_ = false;
    std::function<bool(const protocol::OutputReport&)> sendFails_;
    bool holdReads_ = false;
    int heldReads_ = 0;
    std::condition_variable readHeldWake_;
    int unplugsDuringClose_ = 0;
    bool pluggedIn_ = true;
    SendDelay sendDelay_;
    bool sendsHeld_ = false;
    int sendsWaiting_ = 0;
    std::condition_variable sendReturn_;
    bool readsFail_ = false;
};
