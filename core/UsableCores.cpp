/*
 * Counts the cores in the calling thread's affinity mask, or else takes the standard library's
 * count, whose 0 for unknown becomes 1.
 */
#include "core/UsableCores.h"

#include <algorithm>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace tessaryn {

unsigned UsableCores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    }
#endif
    return std::max(std::thread::hardware_concurrency(), 1U);
}

} // namespace tessaryn
