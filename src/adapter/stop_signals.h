#pragma once
// Keeps the signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP) off a device's threads.
// A thread inherits the signal mask of the thread that starts it, so the reader and the writer
// are started while one of these lives: the signals then always reach the GUI thread, where the
// program decides what they do, and never end a device thread's wait for the device early
// (hidapi takes an interrupted wait for a lost device). POSIX; elsewhere it does nothing. One
// thread: the one that makes it.

#if defined(__unix__)
#include <pthread.h>

#include <csignal>

class StopSignalsKeptOff {
public:
    StopSignalsKeptOff() {
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &stopSignals, &previous_);
    }
    ~StopSignalsKeptOff() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsKeptOff(const StopSignalsKeptOff&) = delete;
    StopSignalsKeptOff& operator=(const StopSignalsKeptOff&) = delete;

private:
    sigset_t previous_;
};
#else
class StopSignalsKeptOff {};
#endif
