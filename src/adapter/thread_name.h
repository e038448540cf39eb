#pragma once
// Names the calling thread for the tools that list threads (top -H, gdb, the CPU benchmark's
// breakdown). A name has at most 15 characters. Linux only; elsewhere it does nothing.

#if defined(__linux__)
#include <pthread.h>

inline void nameThisThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}
#else
inline void nameThisThread(const char*) {}
#endif
