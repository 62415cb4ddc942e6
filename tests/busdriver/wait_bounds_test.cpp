// The calibrated waits give up after about the same time on every PC: the
// time-out count is measured in bus_init for this PC's port access cost.
#include <gtest/gtest.h>

#include "testkit/sim_pc.h"

namespace {

using sim::Line;
using sim::Script;
using test::SimPc;

class WaitBounds : public ::testing::TestWithParam<sim::Nanos> {
  protected:
    // Virtual seconds that `call` takes with `script` on the bus.
    template <typename Call>
    double seconds(const Script& script, Call call) {
        sim::MachineConfig c;
        c.io_ns = GetParam();
        SimPc pc(c);
        EXPECT_EQ(bus_init(1, 1), 0x37A);
        pc.attach(script);
        const sim::Nanos start = pc.machine().now();
        call();
        EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT);
        return double(pc.machine().now() - start) / 1e9;
    }
};

// A listener that holds DATA and never gets ready: the paced wait's bound,
// about 3.5 s (64 turns of channel 2, counting passes only in the last
// 3,584 ticks of each).
TEST_P(WaitBounds, PacedWaitGivesUpAfterAboutThreeAndAHalfSeconds) {
    const double s = seconds(Script().pull(Line::data), [] { bus_send_byte(0x55); });
    EXPECT_GT(s, 3.3);
    EXPECT_LT(s, 3.8);
}

// A drive that takes the secondary but never takes CLK: the counted wait
// runs twice the calibration's passes, about 64 ms.
TEST_P(WaitBounds, CountedWaitGivesUpAfterTwiceTheCalibration) {
    const double s = seconds(Script::listener(1), [] {
        bus_atn(0);  // as bus_talk leaves the lines
        bus_clock(0);
        bus_talk_secondary(0x6F);
    });
    EXPECT_GT(s, 0.062);
    EXPECT_LT(s, 0.085);
}

constexpr sim::Nanos second = 1'000'000'000;
// The drive's longest job: the retries of a sector it cannot find.
constexpr sim::Nanos longest_job = 15'100'000'000;

// A drive busy with a job answers only when it is done: the waits for it to
// begin an exchange outlast twice its longest job, 31 s, at every access
// cost. Only a drive that has answered is so waited for: before the first
// byte goes through, and once such a wait has run out until a byte goes
// through again, the calibrated bound holds, so a line held low does not
// cost that every time.
TEST_P(WaitBounds, AWaitForTheDriveToBeginOutlastsItsLongestJobTwice) {
    sim::MachineConfig c;
    c.io_ns = GetParam();
    // The virtual seconds a call takes, which must end in `status`.
    auto seconds_to = [](SimPc& pc, int16_t status, auto call) {
        const sim::Nanos start = pc.machine().now();
        call();
        EXPECT_EQ(bus_status(), status);
        return double(pc.machine().now() - start) / 1e9;
    };
    struct Bound {
        double least, most;
    };
    const Bound calibrated{3.3, 3.8}, for_a_job{2 * 15.1, 31.1};
    auto within = [](double s, Bound b) { return s > b.least && s < b.most; };

    SimPc pc(c);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    auto command = [] {
        bus_clock(0);  // as bus_send_atn leaves the lines
        bus_atn(0);
        bus_send_byte(0x28);
    };
    // A listener that holds DATA under ATN for 5 s and then 50 s, taking a
    // byte after each, then holds DATA for good.
    pc.attach(Script()
                  .pull(Line::data)
                  .delay(5 * second)
                  .receive_byte()
                  .delay(50 * second)
                  .receive_byte());
    const double before_any_byte = seconds_to(pc, BUS_WRITE_TIMEOUT, command);
    EXPECT_TRUE(within(before_any_byte, calibrated)) << before_any_byte;
    command();  // ready after its 5 s
    EXPECT_EQ(bus_status(), BUS_OK);
    const double busy = seconds_to(pc, BUS_WRITE_TIMEOUT, command);
    EXPECT_TRUE(within(busy, for_a_job)) << busy;
    const double again = seconds_to(pc, BUS_WRITE_TIMEOUT, command);  // the same drive
    EXPECT_TRUE(within(again, calibrated)) << again;
    pc.machine().advance(54 * second - pc.machine().now());
    command();  // ready after its 50 s
    EXPECT_EQ(bus_status(), BUS_OK);
    const double after_a_byte = seconds_to(pc, BUS_WRITE_TIMEOUT, command);
    EXPECT_TRUE(within(after_a_byte, for_a_job)) << after_a_byte;

    // A talker that sends one byte and never offers the next.
    SimPc talker(c);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    bus_data(0);  // as the turnaround leaves the PC
    talker.attach(Script().pull(Line::clk).send_byte(0x30, false));
    EXPECT_EQ(bus_receive_byte(), 0x30);
    const double receive = seconds_to(talker, BUS_READ_TIMEOUT, [] { bus_receive_byte(); });
    EXPECT_TRUE(within(receive, for_a_job)) << receive;
}

// Busy for the longest job and then ready: the command and a byte of a
// talk go through, where the calibrated bound gave up after 3.5 s.
TEST_P(WaitBounds, ADriveBusyWithItsLongestJobIsWaitedFor) {
    sim::MachineConfig c;
    c.io_ns = GetParam();
    {
        SimPc pc(c);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        bus_clock(0);  // as bus_send_atn leaves the lines
        bus_atn(0);
        auto& listener =
            pc.attach(Script().pull(Line::data).receive_byte().delay(longest_job).receive_byte());
        bus_send_byte(0x28);  // the drive has answered
        bus_send_byte(0x48);  // and goes into its job
        pc.settle();
        EXPECT_EQ(bus_status(), BUS_OK);
        ASSERT_EQ(listener.received().size(), 2u);
        EXPECT_EQ(listener.received()[1].value, 0x48);
    }
    {
        SimPc pc(c);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        bus_data(0);
        pc.attach(Script()
                      .pull(Line::clk)
                      .send_byte(0x30, false)
                      .delay(longest_job)
                      .send_byte(0x31, true));
        EXPECT_EQ(bus_receive_byte(), 0x30);
        const std::uint8_t byte = bus_receive_byte();
        EXPECT_EQ(bus_status(), BUS_EOI);
        EXPECT_EQ(byte, 0x31);
    }
}

INSTANTIATE_TEST_SUITE_P(AccessCosts, WaitBounds,
                         ::testing::Values(100, 200, 300, 500, 700, 1000, 2000, 5000, 10000),
                         [](const ::testing::TestParamInfo<sim::Nanos>& info) {
                             return std::to_string(info.param) + "ns";
                         });

}  // namespace

// On a PC whose timer channel 2 restarts at every count written (as some
// emulators run it), a paced wait's passes almost never count: the BIOS's
// timer count still ends it, the calibrated wait a little after its own
// bound would have.
TEST(SecondBound, PacedWaitsEndOnAChannel2ThatRestartsOnEveryWrite) {
    sim::MachineConfig c;
    c.timer2_restarts_on_write = true;
    SimPc pc(c);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    pc.attach(Script().pull(Line::data).receive_byte());  // one byte, then never ready
    bus_send_byte(0x55);
    ASSERT_EQ(bus_status(), BUS_OK);
    for (auto [least, most] : {std::pair{30.9, 31.1}, std::pair{3.8, 4.0}}) {
        const sim::Nanos start = pc.machine().now();
        bus_clock(0);
        bus_atn(0);
        bus_send_byte(0x28);
        EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT);
        const double took = double(pc.machine().now() - start) / 1e9;
        EXPECT_GT(took, least);
        EXPECT_LT(took, most);
    }
}

// A timer interrupt that fills channel 0's period past the driver's widest
// window: wait_tick_window gives up after four of the BIOS's counts.
TEST(SecondBound, AWindowThatNeverComesIsGivenUp) {
    sim::MachineConfig c;
    c.irq_ns = 52'000'000;
    SimPc pc(c);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    constexpr sim::Nanos period = 54'925'000;
    pc.machine().advance(period);  // past the first interrupt: the count's high byte is low
    for (int i = 0; i < 3; i++) {
        const sim::Nanos start = pc.machine().now();
        wait_tick_window(50);
        EXPECT_GT(pc.machine().now() - start, 2 * period) << i;
        EXPECT_LT(pc.machine().now() - start, 4 * period + period / 2) << i;
    }
}
