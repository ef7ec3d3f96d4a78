#include "core/WorkerPriority.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace tessaryn {

// Not a lower nice value, nor SCHED_IDLE: both starve the work behind any busy program of
// ordinary standing (a build in the background), and the window waits for some of it (a drop
// waits for its paths, a command for the save before it).
void YieldToWindowThread() noexcept {
#if defined(__linux__)
    const sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
}

} // namespace tessaryn
