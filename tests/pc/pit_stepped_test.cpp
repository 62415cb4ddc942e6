// Differential check: the lazy timer against a counter stepped one clock
// edge at a time, written straight from the data sheet's per-edge wording
// (load, decrement, reload, strobe). Both see the same count writes and gate
// changes; the lazy one must match on every tick whether it is asked on
// every tick or only now and then, and its next_rising_edge must name the
// edge the stepped counter shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/pc/pit8254.h"

namespace host {
namespace {

constexpr Ticks never = UINT64_MAX;

// One binary counter in modes 0 to 5, whole counts only (1..65,536).
class SteppedCounter {
  public:
    explicit SteppedCounter(int mode) : mode_(mode), out_(mode != 0) {}

    std::uint32_t count() const { return ce_ & 0xFFFF; }
    bool out() const { return out_; }

    void write_count(std::uint32_t n) {
        cr_ = n;
        has_count_ = true;
        if (mode_ == 0) out_ = false;
        if (mode_ == 0 || mode_ == 4 || ((mode_ == 2 || mode_ == 3) && !loaded_)) load_ = true;
    }

    void set_gate(bool high) {
        if (high && !gate_ && has_count_ && mode_ != 0 && mode_ != 4) load_ = true;
        if (!high && (mode_ == 2 || mode_ == 3)) out_ = true;
        gate_ = high;
    }

    // One clock edge.
    void clock() {
        if ((mode_ == 4 || mode_ == 5) && !out_) out_ = true;  // a strobe lasts one clock
        if (load_) {
            load_ = false;
            loaded_ = true;
            ce_ = mode_ == 3 ? cr_ & ~1u : cr_;
            half_count_ = cr_;
            if (mode_ == 1) out_ = false;
            if (mode_ == 2 || mode_ == 3) out_ = true;
            strobe_due_ = true;
            return;
        }
        if (!loaded_ || (!gate_ && mode_ != 1 && mode_ != 5)) return;
        switch (mode_) {
            case 2:
                if (ce_ == 1) {
                    ce_ = cr_;
                    out_ = true;
                } else if (--ce_ == 1) {
                    out_ = false;
                }
                break;
            case 3:
                if (out_ && ce_ == 2 && (half_count_ & 1)) {
                    ce_ = 0;  // odd count: one more tick in the high half
                } else if (ce_ == 2 || ce_ == 0) {
                    out_ = !out_;
                    ce_ = cr_ & ~1u;
                    half_count_ = cr_;
                } else {
                    ce_ -= 2;
                }
                break;
            default:  // 0, 1, 4, 5
                ce_ = (ce_ + 65535) % 65536;
                if (ce_ == 0) {
                    if (mode_ <= 1) out_ = true;
                    if (mode_ >= 4 && strobe_due_) out_ = false;
                    strobe_due_ = false;
                }
                break;
        }
    }

  private:
    int mode_;
    std::uint32_t cr_ = 0, ce_ = 0, half_count_ = 0;
    bool out_, gate_ = false, has_count_ = false, loaded_ = false, load_ = false;
    bool strobe_due_ = false;
};

struct Event {
    Ticks at;
    int gate;             // 0 or 1, or -1 for a count write
    std::uint32_t count;  // 1..65,536
};

Event count(Ticks at, std::uint32_t n) {
    return {at, -1, n};
}
Event gate(Ticks at, int level) {
    return {at, level, 0};
}

struct Program {
    const char* name;
    int mode;
    Ticks horizon;
    std::vector<Event> events;  // in tick order
};

std::ostream& operator<<(std::ostream& os, const Program& p) {
    return os << p.name;
}

const Program programs[] = {
    {"Mode0GateAndRewrite",
     0,
     400,
     {gate(0, 1), count(0, 100), gate(40, 0), gate(70, 1), count(200, 30), gate(215, 0),
      gate(215, 1)}},
    {"Mode0LoadedWithGateLow", 0, 200, {count(0, 50), gate(20, 1), gate(90, 0), gate(120, 1)}},
    {"Mode0FullCountHeldOnItsLoadingTick",
     0,
     70000,
     {gate(0, 1), count(0, 65536), gate(1, 0), gate(10, 1)}},
    {"Mode1RetriggerAndNewCount",
     1,
     500,
     {count(0, 100), gate(5, 1), gate(5, 0), gate(50, 1), count(60, 20), gate(70, 0), gate(300, 1),
      gate(301, 0), gate(310, 1)}},
    {"Mode1FullCountWraps", 1, 140000, {count(0, 65536), gate(2, 1), gate(3, 0)}},
    {"Mode2Rates",
     2,
     300,
     {gate(0, 1), count(0, 7), count(20, 4), gate(33, 0), gate(40, 1), count(41, 9), count(41, 3),
      gate(100, 0), gate(100, 1), count(150, 2)}},
    {"Mode2GateLowBeforeAPendingReload",
     2,
     100,
     {gate(0, 1), count(0, 20), count(3, 8), gate(5, 0), gate(40, 1)}},
    {"Mode2LoadedWithGateLow", 2, 200, {count(0, 5), gate(13, 1), gate(60, 0), gate(61, 1)}},
    {"Mode3EvenAndOddCounts",
     3,
     600,
     {gate(0, 1), count(0, 10), count(23, 6), count(50, 7), gate(71, 0), gate(80, 1), count(120, 2),
      count(160, 3), count(200, 9), gate(233, 0), gate(233, 1), count(300, 11), count(305, 4)}},
    {"Mode3GatedOddCount",
     3,
     300,
     {count(0, 5), gate(9, 1), gate(30, 0), gate(31, 1), count(31, 13), gate(77, 0), gate(90, 1)}},
    {"Mode3GateLowBeforeAPendingReload",
     3,
     100,
     {gate(0, 1), count(0, 20), count(3, 8), gate(5, 0), gate(40, 1)}},
    {"Mode3PowerOfTwo", 3, 700, {gate(0, 1), count(0, 256), count(100, 64), count(400, 128)}},
    {"Mode4StrobeAndGate",
     4,
     300,
     {gate(0, 1), count(0, 10), gate(5, 0), gate(8, 1), count(30, 5), gate(36, 0), gate(40, 1),
      count(100, 65536)}},
    {"Mode5Retrigger",
     5,
     300,
     {count(0, 10), gate(3, 1), gate(8, 0), gate(8, 1), count(9, 4), gate(30, 0), gate(40, 1),
      gate(41, 0)}},
};

void apply(Pit8254& pit, const Event& e) {
    if (e.gate >= 0) {
        pit.set_gate(2, e.gate != 0, e.at);
    } else {
        pit.write(0x42, std::uint8_t(e.count), e.at);  // low/high access: 65,536 is 0, 0
        pit.write(0x42, std::uint8_t(e.count >> 8), e.at);
    }
}

void apply(SteppedCounter& c, const Event& e) {
    if (e.gate >= 0) {
        c.set_gate(e.gate != 0);
    } else {
        c.write_count(e.count);
    }
}

// Channel 2 programmed for the mode with low/high access at tick 0.
Pit8254 programmed(int mode) {
    Pit8254 pit;
    pit.write(0x43, std::uint8_t(0xB0 | mode << 1), 0);
    return pit;
}

// Count and OUT through a read-back of channel 2 (status, then low, high).
void expect_latched(Pit8254& pit, Ticks t, std::uint32_t count, bool out) {
    pit.write(0x43, 0xC8, t);
    const std::uint8_t status = pit.read(0x42, t);
    const std::uint32_t lo = pit.read(0x42, t);
    const std::uint32_t hi = pit.read(0x42, t);
    EXPECT_EQ(lo | hi << 8, count) << "tick " << t;
    EXPECT_EQ((status & 0x80) != 0, out) << "tick " << t;
}

class SteppedReference : public testing::TestWithParam<Program> {};

TEST_P(SteppedReference, LazyTimerMatchesEveryTick) {
    const Program& p = GetParam();
    std::vector<std::uint32_t> counts(p.horizon + 1);
    std::vector<bool> outs(p.horizon + 1);
    {
        SteppedCounter ref(p.mode);
        std::size_t next = 0;
        for (Ticks t = 0; t <= p.horizon; t++) {
            if (t) ref.clock();
            while (next < p.events.size() && p.events[next].at == t) apply(ref, p.events[next++]);
            counts[t] = ref.count();
            outs[t] = ref.out();
        }
    }

    std::vector<Ticks> rise_after(p.horizon + 1, never);  // first rise after each tick
    for (Ticks t = p.horizon; t > 0; t--) {
        rise_after[t - 1] = outs[t] && !outs[t - 1] ? t : rise_after[t];
    }

    // Asked on every tick.
    Pit8254 dense = programmed(p.mode);
    std::size_t next = 0;
    for (Ticks t = 0; t <= p.horizon; t++) {
        while (next < p.events.size() && p.events[next].at == t) apply(dense, p.events[next++]);
        expect_latched(dense, t, counts[t], outs[t]);
        ASSERT_EQ(dense.output(2, t), outs[t]) << "tick " << t;

        // The rise the stepped counter shows, unless an event comes first:
        // then only "not before that event" can be told.
        const Ticks next_event = next < p.events.size() ? p.events[next].at : p.horizon + 1;
        const Ticks got = dense.next_rising_edge(2, t);
        if (rise_after[t] < next_event) {
            ASSERT_EQ(got, rise_after[t]) << "tick " << t;
        } else {
            ASSERT_GE(got, next_event) << "tick " << t;
        }
    }

    // Asked only at the events and every 37th tick.
    Pit8254 sparse = programmed(p.mode);
    next = 0;
    for (Ticks t = 0; t <= p.horizon; t++) {
        bool touched = false;
        while (next < p.events.size() && p.events[next].at == t) {
            apply(sparse, p.events[next++]);
            touched = true;
        }
        if (touched || t % 37 == 0) expect_latched(sparse, t, counts[t], outs[t]);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SteppedReference, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<Program>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace host
