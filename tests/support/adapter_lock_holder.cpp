// Holds the adapter's lock on the node named by its argument, as another program connected to
// the adapter does, until its standard input ends. Says "held" once it holds it.

#include <cstdio>

#include "adapter/device_lock.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    DeviceLock lock;
    if (!lock.take(argv[1])) {
        std::fprintf(stderr, "%s\n", lock.problem().c_str());
        return 2;
    }
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
