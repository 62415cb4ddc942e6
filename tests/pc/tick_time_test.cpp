// The timer's tick is worked out from the time wherever it is read (virtual
// time in the simulated PC, the monotonic clock in kestrel), and the time of
// a tick wherever an interrupt is planned: both must be exact, or a read
// gives the count of a neighbouring tick and an interrupt comes an access
// early or late.
#include "platform/pc/tick_time.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Nanos = std::uint64_t;
using Wide = unsigned __int128;

host::Ticks exact_ticks(Nanos ns) {
    return host::Ticks(Wide(ns) * host::pit_hz / host::ns_per_second);
}
Nanos exact_time(host::Ticks t) {
    return Nanos((Wide(t) * host::ns_per_second + host::pit_hz - 1) / host::pit_hz);
}

// The first nanosecond of every tick in a window of ticks, and the one
// before it: where a rounding error in the tick shows first.
void check_tick_starts(host::Ticks first, host::Ticks count) {
    for (host::Ticks t = first; t < first + count; t++) {
        const Nanos start = exact_time(t);
        ASSERT_EQ(host::time_of_tick(t), start) << t;
        ASSERT_EQ(host::ticks_at(start), t) << start;
        ASSERT_EQ(host::ticks_at(start - 1), t - 1) << start;
    }
}

// The one multiplication serves up to 2^46 ns, where its error is largest:
// every tick start in the first two seconds, in the last two before the
// limit and across it, and random times up to it.
TEST(TickTime, TickIsExactUpToTheMultiplicationsLimit) {
    constexpr Nanos limit = Nanos(1) << 46;
    check_tick_starts(1, 2 * host::pit_hz);
    check_tick_starts(exact_ticks(limit) - 2 * host::pit_hz, 4 * host::pit_hz);
    EXPECT_EQ(host::ticks_at(limit - 1), exact_ticks(limit - 1));
    EXPECT_EQ(host::ticks_at(limit), exact_ticks(limit));
    std::mt19937_64 random(46);
    for (int i = 0; i < 1'000'000; i++) {
        const Nanos ns = random() % limit;
        ASSERT_EQ(host::ticks_at(ns), exact_ticks(ns)) << ns;
    }
}

// Past the limit the tick comes from division, exact to the end of Nanos:
// where the multiplication would first be a tick ahead (19.9 hours in), at
// random times, and across a tick start near the end. The time of a tick is
// as exact, and a tick beyond Nanos has none.
TEST(TickTime, TickAndTimeOfTickAreExactPastTheLimit) {
    constexpr Nanos first_wrong_product = 71'670'978'437'489;
    EXPECT_EQ(host::ticks_at(first_wrong_product), exact_ticks(first_wrong_product));
    check_tick_starts(exact_ticks(first_wrong_product) - host::pit_hz, 2 * host::pit_hz);
    std::mt19937_64 random(64);
    for (int i = 0; i < 1'000'000; i++) {
        const Nanos ns = (Nanos(1) << 46) + random() % (host::never_ns - (Nanos(1) << 46));
        ASSERT_EQ(host::ticks_at(ns), exact_ticks(ns)) << ns;
    }
    EXPECT_EQ(host::ticks_at(host::never_ns), exact_ticks(host::never_ns));
    check_tick_starts(exact_ticks(Nanos(1) << 62), host::pit_hz);
    EXPECT_EQ(host::time_of_tick(0), 0u);
    EXPECT_EQ(host::time_of_tick(exact_ticks(host::never_ns) + host::pit_hz * 2), host::never_ns);
    EXPECT_EQ(host::time_of_tick(UINT64_MAX), host::never_ns);
}

// Figures worked out by hand, the real clock's too: a year of uptime does
// not overflow the product.
TEST(TickTime, TableOfCases) {
    struct Case {
        std::uint64_t ns;
        std::uint64_t ticks;
    };
    for (Case c : {Case{0, 0}, Case{837, 0}, Case{839, 1}, Case{1'000'000'000, 1193182},
                   Case{3'432'800, 4095}, Case{3'433'000, 4096},
                   Case{31'536'000'000'000'000, 31'536'000ull * 1193182}}) {
        EXPECT_EQ(host::ticks_at(c.ns), c.ticks) << c.ns;
    }
}

}  // namespace
