#include "lib/base/processors.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace base {

int processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the affinity mask, at least 1; if that call fails, falls back on the hardware's
    // count.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    return int(std::max(1U, std::thread::hardware_concurrency()));
}

} // namespace base
