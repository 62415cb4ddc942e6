// The bounded waits at their exact limits. Virtual time is deterministic, so
// a first run without an answer shows when each pass reads the port, and a
// second run makes the device answer between two chosen reads.
#include <gtest/gtest.h>

#include "testkit/sim_pc.h"

namespace {

using sim::Line;
using sim::Script;
using test::SimPc;

struct LoggedRun {
    SimPc pc;
    std::vector<sim::PortAccess> log;
    LoggedRun() {
        EXPECT_EQ(bus_init(1, 1), 0x37A);
        pc.machine().log_accesses(&log);
    }
};

// A device that pulls `line` at virtual time `at` and holds it.
sim::ScriptedDeviceOptions starting_at(sim::Nanos at) {
    sim::ScriptedDeviceOptions o;
    o.start = at;
    return o;
}

// Listener-present window of bus_send_byte: each pass reads channel 2, then
// the control port. DATA seen low on the pass whose read-back first reached
// 0xF0 is a failure; on the pass before, a success.
TEST(WaitBoundary, TimerDecidedWindowFailsOnTheBoundaryPass) {
    sim::Nanos boundary_read_back = 0, previous_line_read = 0;
    {
        LoggedRun reference;
        bus_send_byte(0x55);
        ASSERT_EQ(bus_status(), BUS_NO_DEVICE);
        const auto& log = reference.log;
        std::size_t i = 0;
        while (!(log[i].write && log[i].port == 0x42 && log[i].value == 0x0A)) i++;
        for (; i < log.size(); i++) {
            if (!log[i].write && log[i].port == 0x42 && log[i].value >= 0xF0) break;
            if (!log[i].write && log[i].port == 0x37A) previous_line_read = log[i].at;
        }
        ASSERT_LT(i, log.size());
        boundary_read_back = log[i].at;
        ASSERT_EQ(log[i + 1].port, 0x37A);  // that pass's line test follows
    }
    const sim::Nanos io = 1000;
    {
        LoggedRun late;
        late.pc.attach(Script().pull(Line::data), starting_at(boundary_read_back + io / 2));
        bus_send_byte(0x55);
        EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    }
    {
        LoggedRun in_time;
        in_time.pc.attach(Script().pull(Line::data), starting_at(previous_line_read - io / 2));
        bus_send_byte(0x55);
        // Present, but it never gets ready for the data.
        EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT);
    }
}

// The turnaround's counted wait for the drive to take CLK: with a time-out
// count of 100, CLK first seen low on pass 100 is still a time-out.
TEST(WaitBoundary, CountedWaitTimesOutOnThePassThatReachesTheCount) {
    const auto listener = Script::listener(1);  // takes the secondary byte
    std::vector<sim::Nanos> passes;             // control-port reads of the counted wait
    {
        LoggedRun reference;
        timeout_count = 100;
        reference.pc.attach(listener);
        bus_atn(0);  // as bus_talk leaves the lines
        bus_clock(0);
        bus_talk_secondary(0x6F);
        ASSERT_EQ(bus_status(), BUS_WRITE_TIMEOUT);
        const auto& log = reference.log;
        // The turnaround releases ATN (the first write without it since
        // bus_atn(0) above), then CLK; the counted wait follows.
        std::size_t i = 0;
        while (!(log[i].write && log[i].port == 0x37A && !(log[i].value & atn_mask))) i++;
        do i++;
        while (!(log[i].write && log[i].port == 0x37A));
        ASSERT_FALSE(log[i].value & clk_mask);
        for (std::size_t k = i + 1; k < log.size() && passes.size() < 100; k++) {
            if (!log[k].write && log[k].port == 0x37A) passes.push_back(log[k].at);
        }
        ASSERT_EQ(passes.size(), 100u);
    }
    const sim::Nanos io = 1000;
    struct Case {
        int pass;  // CLK first reads low on this pass
        int16_t status;
    };
    for (Case c : {Case{100, BUS_WRITE_TIMEOUT}, Case{99, BUS_OK}}) {
        LoggedRun run;
        timeout_count = 100;
        run.pc.attach(listener);
        run.pc.attach(Script().pull(Line::clk), starting_at(passes[c.pass - 1] - io / 2));
        bus_atn(0);
        bus_clock(0);
        bus_talk_secondary(0x6F);
        EXPECT_EQ(bus_status(), c.status) << "pass " << c.pass;
    }
}

// A talker that pulls CLK `after` the PC released DATA (ready for data),
// then sends 0x5A, its bits slow enough for either path of the receiver.
Script talker_pulling_clk_after(sim::Nanos after) {
    Script s;
    s.wait_low(Line::data).wait_high(Line::data).delay(after).pull(Line::clk).delay(300 * 1000);
    const std::uint8_t value = 0x5A;
    for (int bit = 0; bit < 8; bit++) {
        if (value >> bit & 1) {
            s.release(Line::data);
        } else {
            s.pull(Line::data);
        }
        s.delay(20 * 1000).release(Line::clk).delay(60 * 1000).pull(Line::clk).release(Line::data);
        s.delay(60 * 1000);
    }
    return s;
}

// The EOI window of bus_receive_byte is decided by the line: each pass tests
// CLK first, then takes a read-back. CLK seen low on the last line test
// before the read-back that reaches 0xFA is a byte without EOI; CLK pulled
// just after that test, even before that read-back, is EOI.
TEST(WaitBoundary, LineDecidedWindowEndsWithTheReadBackThatReachesItsThreshold) {
    sim::Nanos data_released = 0, last_test = 0;
    {
        LoggedRun reference;  // nobody pulls CLK: the window runs out
        bus_data(0);
        bus_receive_byte();
        const auto& log = reference.log;
        std::size_t i = 0;
        while (!(log[i].write && log[i].port == 0x37A && !(log[i].value & data_mask))) i++;
        data_released = log[i].at;
        while (!(log[i].write && log[i].port == 0x42 && log[i].value == 0x01)) i++;
        for (; i < log.size(); i++) {
            if (!log[i].write && log[i].port == 0x37A) last_test = log[i].at;
            if (!log[i].write && log[i].port == 0x42 && log[i].value >= 0xFA) break;
        }
        ASSERT_LT(i, log.size());
        ASSERT_EQ(log[i - 1].at, last_test);  // that pass's line test came just before
    }
    const sim::Nanos io = 1000;
    struct Case {
        sim::Nanos pull_at;
        int16_t status;
    };
    for (Case c : {Case{last_test - io / 2, BUS_OK}, Case{last_test + io / 2, BUS_EOI}}) {
        LoggedRun run;
        run.pc.attach(talker_pulling_clk_after(c.pull_at - data_released - 1));
        bus_data(0);
        EXPECT_EQ(bus_receive_byte(), 0x5A) << c.status;
        EXPECT_EQ(bus_status(), c.status);
    }
}

// The paced wait counts a pass only on a read-back above 0xF1, and writes
// the count byte 0x96 back on that pass alone; the continue form (the EOI
// acknowledgment after the ready wait) only writes 0x96, without a control
// word or gate pulse. A listener that gets ready but never acknowledges the
// EOI shows both: the wait runs out after timeout_count counted passes.
TEST(WaitBoundary, PacedWaitContinueFormAndItsThreshold) {
    LoggedRun run;
    timeout_count = 1500;  // more than one turn's counted passes (~1,000 at 1 us)
    run.pc.attach(Script().pull(Line::data).delay(100 * 1000).release(Line::data));
    send_eoi = 1;
    bus_send_byte(0x55);
    send_eoi = 0;
    EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT);
    const auto& log = run.log;

    // The ready wait (start form) ends when DATA reads high; the continue
    // form follows: 0x96 to port 0x42 alone, before the next line test.
    std::size_t i = 0;
    while (!(log[i].write && log[i].port == 0x37A && !(log[i].value & clk_mask))) i++;  // ready
    std::size_t ready_end = i;
    for (; ready_end < log.size(); ready_end++) {
        const auto& a = log[ready_end];
        if (!a.write && a.port == 0x37A && !(a.value & data_mask)) break;
    }
    ASSERT_LT(ready_end + 1, log.size());
    const auto& next = log[ready_end + 1];
    EXPECT_TRUE(next.write && next.port == 0x42 && next.value == 0x96);

    // From there on to the failure's release: no control word, no gate
    // pulse, and a 0x96 written after every read-back above 0xF1 only.
    int counted = 0;
    bool saw_f1 = false, saw_f2 = false;
    std::size_t k = ready_end + 2;
    for (; k < log.size(); k++) {
        const auto& a = log[k];
        if (a.write && a.port == 0x37A) break;  // bus_release
        EXPECT_FALSE(a.write && (a.port == 0x43 || a.port == 0x61)) << k;
        if (!a.write && a.port == 0x42) {
            saw_f1 |= a.value == 0xF1;
            saw_f2 |= a.value == 0xF2;
            const bool write_follows =
                log[k + 1].write && log[k + 1].port == 0x42 && log[k + 1].value == 0x96;
            EXPECT_EQ(write_follows, a.value > 0xF1) << std::hex << int(a.value);
            counted += a.value > 0xF1;
        }
    }
    EXPECT_EQ(counted, 1500);
    EXPECT_TRUE(saw_f1 && saw_f2);  // both sides of the threshold were read
    // The continue form went on with the count of the ready wait: its first
    // counted pass comes when that count, started before, has run through 0.
    sim::Nanos started = 0;
    for (std::size_t j = 0; j < ready_end; j++) {
        if (log[j].write && log[j].port == 0x42 && log[j].value == 0x96) started = log[j].at;
    }
    sim::Nanos first_counted = 0;
    for (std::size_t j = ready_end + 2; j < k && !first_counted; j++) {
        if (!log[j].write && log[j].port == 0x42 && log[j].value > 0xF1) first_counted = log[j].at;
    }
    const double ticks = double(first_counted - started) * host::pit_hz / 1e9;
    EXPECT_GT(ticks, 38400);
    EXPECT_LT(ticks, 38400 + 20);
}

}  // namespace
