// Which source a read takes: the fast one unless the standard protocol is
// asked for, or the fast one cannot run on this drive.
#include "kdisk/standard_source.h"

static bool fast_chosen;

bool source_open(uint8_t device, bool fast, char* why, uint16_t why_size) {
    fast_chosen = fast;
    if (fast) {
        const fast_open_result opened = fast_open(device, why, why_size);
        if (opened != FAST_UNAVAILABLE) return opened == FAST_OPENED;
        fast_chosen = false;
    }
    return standard_open(device, why, why_size);
}

void source_want(int16_t track, const bool* wanted) {
    if (fast_chosen) {
        fast_want(track, wanted);
    } else {
        standard_want(track, wanted);
    }
}

fetch_result source_next(fetched_sector* out) {
    return fast_chosen ? fast_next(out) : standard_next(out);
}

void source_close() {
    if (fast_chosen) {
        fast_close();
    } else {
        standard_close();
    }
}
