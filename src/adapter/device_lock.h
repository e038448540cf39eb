#pragma once
// One program at a time talks to the adapter: while connected, a program holds an advisory lock
// on the adapter's device node, and a program that finds it taken does not connect and is told
// who holds it ("in use by shifterctl, pid 1234"). The window and shifterctl both take it, in the
// hidapi backend; the simulated adapter of the demo mode and the tests takes none.
//
// Why a POSIX record lock (fcntl) on the node itself: every user who may open the node may take
// it, with no lock file and no folder that all users share; the kernel lets go of it when the
// program ends, however it ends; and F_GETLK names the process that holds it. Its one trap: the
// lock belongs to the process and the node, and closing any descriptor of the node in this
// process lets go of it. The node's only other descriptors here are hidapi's handles of the open
// device (on Linux two, one that reads and one that writes), which are opened before the lock is
// taken and all closed together just before it is released.
//
// One thread at a time, like the device that owns it.

#include <string>

class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Takes the lock on the node at `path` without waiting. False when another program holds it
    // or the node cannot be locked; problem() then says why. A path that names no file (hidapi's
    // paths are files on Linux only) carries no lock, and taking it succeeds.
    bool take(const std::string& path);
    // Lets go of the lock. Safe to call again.
    void release();
    // Why the last take() failed: "in use by shifterctl, pid 1234"; empty after a success.
    const std::string& problem() const { return problem_; }

private:
    int descriptor_ = -1;
    std::string problem_;
};

// The program that runs as process `pid`, as its command line names it, or an empty string.
std::string programName(long pid);
