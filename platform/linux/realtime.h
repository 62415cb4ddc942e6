// Keeping the scheduler and page faults away from the bus timing. User
// space cannot disable interrupts; a real-time policy and locked memory are
// the most it can have. Both need rights (CAP_SYS_NICE / CAP_IPC_LOCK, or
// the rtprio and memlock limits), so they are asked for before those rights
// are given up; the policy and the lock stay afterwards.
#pragma once

namespace realpc {

struct RealtimeGrant {
    bool fifo;    // SCHED_FIFO
    bool locked;  // every page of the process locked in memory, now and later
};

RealtimeGrant request_realtime();

}  // namespace realpc
