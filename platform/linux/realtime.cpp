#include "platform/linux/realtime.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace realpc {
namespace {

// Above every normal task; below the kernel's threaded interrupt handlers
// (50), which must still run.
constexpr int fifo_priority = 10;

bool lock_memory() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow reserves terabytes that could never be locked.
    return false;
#else
    // Later allocations (the disk's blocks) are locked too, and after the
    // rights are gone they count against the memlock limit: lift it first,
    // or a growing heap would fail. Without an unlimited limit, no lock.
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_MEMLOCK, &unlimited);
    rlimit limit{};
    if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return false;
    return mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
#endif
}

}  // namespace

RealtimeGrant request_realtime() {
    RealtimeGrant grant{};
    grant.locked = lock_memory();
    sched_param param{};
    param.sched_priority = fifo_priority;
    grant.fifo = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
    return grant;
}

}  // namespace realpc
