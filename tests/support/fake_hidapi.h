#pragma once
// A link-time stand-in for the hidapi C functions that the hidapi backend calls, so that the
// shipped backend runs without hardware. Like hidapi 0.13, every read and every write on a handle
// replaces the handle's error string (free, then allocate) without a lock of its own: a read and
// a write that overlap race on it, which ThreadSanitizer reports, and the stand-in also counts
// such overlaps itself. It can hold a read open until a write comes, so that a write that does
// not wait its turn is sure to overlap it.
//
// The control functions below may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace fake_hidapi {

// Forgets every device, handle and count.
void reset();
// Which interface of a device a listed entry is; by default the adapter's vendor-defined one.
struct Interface {
    int number = 0;
    unsigned short usagePage = 0xFF00;
    unsigned short usage = 0x01;
};
// The joystick interface of a composite device.
inline constexpr Interface JOYSTICK{0, 0x01, 0x04};

// A device that hid_enumerate lists under the adapter's ids from now on, with these strings
// (none when empty). It opens as often as asked, as a hidraw node does, each time on a handle of
// its own. When `path` names a FIFO, hid_open_path opens it, as hidapi's hidraw backend opens the
// device node, and keeps the descriptor until hid_close: the node is readable while an input
// report or an unplug waits for a reader, however many handles have it open.
void plugIn(const std::string& path, const std::wstring& serialNumber = {},
            const std::wstring& product = {}, Interface interface = {});
// The device stops being listed, and every read on its open handles fails from now on.
void unplug(const std::string& path);
// hid_open_path fails, with this reason in hid_error(NULL); empty: opens work again.
void failOpens(const std::wstring& reason);
// hid_open_path of a node that a handle has open fails, with this reason in hid_error(NULL), as
// on a platform that opens a device for one handle alone; empty: such opens work again.
void failOpensOfAnOpenNode(const std::wstring& reason);
// An input report as the device sends it (no report-id byte), for the next read of any handle.
void sendInput(const std::vector<std::uint8_t>& report);
// hid_write reports one byte fewer than it was given.
void setShortWrites(bool shortWrites);
// The next read on any handle stays open, whatever its time-out, until a write starts or
// HELD_READ_LIMIT_MS pass: a write that does not wait for the read then overlaps it
// for certain, and one that waits goes out once the limit ends the read.
constexpr int HELD_READ_LIMIT_MS = 200;
void holdNextRead();
// Whether a read held by holdNextRead() is open now.
bool readIsHeld();

// Every write from now on takes this long before it returns; 0: none.
void delayWrites(int milliseconds);
// Every write from now on stays in hid_write until releaseWrites(), as a write held in the kernel.
void holdWrites();
void releaseWrites();
// Writes inside hid_write now.
int writesRunning();
// Every read from now on fails, as on a device that has gone, though it stays listed.
void failReads(bool fail);

std::vector<std::vector<std::uint8_t>> writes();
// Handles opened and not yet closed, on every node: a node open twice counts twice.
int openHandles();
// Calls on one handle that ran at the same time, and handles closed while a call was running.
int overlappingCalls();
int closesDuringCalls();

}  // namespace fake_hidapi
