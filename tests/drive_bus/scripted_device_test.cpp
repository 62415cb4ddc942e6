#include "testkit/scripted_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace sim {
namespace {

constexpr Nanos us = 1000;

// A source the test moves by hand, as the simulated PC would.
struct Hand {
    Bus& bus;
    int source;
    explicit Hand(Bus& b) : bus(b), source(b.add_source()) {}
    void at(Nanos t, Line line, bool pulled) {
        bus.run_until(t);
        bus.pull(source, line, pulled);
    }
};

TEST(ScriptedDevice, AnswersAfterItsReactionTimeAndNeverInTheSameInstant) {
    for (Nanos reaction : {Nanos(0), Nanos(1), Nanos(7 * us)}) {
        Bus bus;
        Hand pc(bus);
        Script s;
        s.wait_low(Line::atn).mark(1).pull(Line::data);
        ScriptedDevice dev(bus, s, {.reaction = reaction});
        pc.at(100 * us, Line::atn, true);
        EXPECT_TRUE(bus.high(Line::data)) << "answered in the instant of the change";
        bus.run_until(200 * us);
        const Nanos expected = 100 * us + (reaction ? reaction : 1);
        EXPECT_EQ(dev.first_mark(1), expected);
        EXPECT_FALSE(bus.high(Line::data));
        EXPECT_TRUE(dev.finished());
    }
}

TEST(ScriptedDevice, WaitAlreadySatisfiedStillKeepsTheReactionAfterTheChange) {
    Bus bus;
    Hand pc(bus);
    Script s;
    s.wait_low(Line::clk).mark(1);
    ScriptedDevice dev(bus, s, {.reaction = 5 * us, .start = 12 * us});
    pc.at(10 * us, Line::clk, true);  // before the script starts waiting
    bus.run_until(100 * us);
    EXPECT_EQ(dev.first_mark(1), 15 * us);  // 5 us after the change, not at start
}

TEST(ScriptedDevice, TimeLimitTakesTheOtherBranchExactlyAtTheLimit) {
    struct Case {
        Nanos pull_at;  // when the hand pulls DATA (never: not at all)
        int expect_mark;
        Nanos expect_time;
    };
    const Case cases[] = {
        {50 * us, 1, 50 * us + 1},  // in time
        {never, 2, 200 * us},       // no answer: the time-out at start + limit
        {201 * us, 2, 200 * us},    // too late
    };
    for (const Case& c : cases) {
        Bus bus;
        Hand pc(bus);
        Script s;
        s.wait_low(Line::data, 200 * us, 3).mark(1).jump(stop_step).mark(2);
        ScriptedDevice dev(bus, s);
        if (c.pull_at != never) pc.at(c.pull_at, Line::data, true);
        bus.run_until(1000 * us);
        const Nanos seen = dev.first_mark(c.expect_mark);
        EXPECT_EQ(seen, c.expect_time) << "pull at " << c.pull_at;
        EXPECT_EQ(dev.first_mark(3 - c.expect_mark), never);
        EXPECT_EQ(dev.timeouts(), c.expect_mark == 2 ? 1 : 0);
    }
}

TEST(ScriptedDevice, RepeatRunsTheLoopTheGivenNumberOfTimesEachTimeItIsEntered) {
    Bus bus;
    Script s;
    const StepIndex outer = s.here();
    s.mark(1);
    const StepIndex inner = s.here();
    s.delay(10 * us).mark(2).repeat_from(inner, 2);  // 3 passes
    s.repeat_from(outer, 1);                         // 2 passes
    ScriptedDevice dev(bus, s);
    bus.run_until(1000 * us);
    EXPECT_EQ(dev.marks(1), (std::vector<Nanos>{0, 30 * us}));
    EXPECT_EQ(dev.marks(2).size(), 6u);
    EXPECT_EQ(dev.marks(2).back(), 60 * us);
    EXPECT_TRUE(dev.finished());
}

TEST(ScriptedDevice, AppendMovesJumpTargets) {
    Script tail;
    tail.wait_low(Line::data, 10 * us, 2).jump(stop_step).mark(7);
    Script s;
    s.delay(1 * us).append(tail);
    Bus bus;
    ScriptedDevice dev(bus, s);
    bus.run_until(100 * us);
    EXPECT_EQ(dev.first_mark(7), 11 * us);
}

// A scripted controller (ATN + LISTEN + secondary, then data with EOI on the
// last byte, then UNLISTEN) against the scripted listener: the building
// blocks must speak the same protocol, and the listener must record exactly
// what went over the wire.
TEST(ScriptedDevice, ScriptedControllerAndListenerExchangeCommandsAndData) {
    Bus bus;
    Script pc;
    pc.release(Line::data).pull(Line::atn).pull(Line::clk);
    pc.wait_low(Line::data, 1000 * us);  // someone is there
    pc.send_byte(0x28, false).send_byte(0x6F, false);
    pc.delay(20 * us).release(Line::atn);
    pc.send_byte('U', false).send_byte('I', false).send_byte(0x0D, true);
    pc.pull(Line::atn).send_byte(0x3F, false).delay(20 * us);
    pc.release(Line::atn).release(Line::clk).mark(9);
    ScriptedDevice controller(bus, pc, {.reaction = 2 * us});
    ScriptedDevice listener(bus, Script::listener(6), {.reaction = 3 * us});
    bus.run_until(100'000 * us);
    ASSERT_TRUE(controller.finished());
    ASSERT_TRUE(listener.finished());
    EXPECT_EQ(listener.received(), (std::vector<ReceivedByte>{{0x28, true, false},
                                                              {0x6F, true, false},
                                                              {'U', false, false},
                                                              {'I', false, false},
                                                              {0x0D, false, true},
                                                              {0x3F, true, false}}));
    EXPECT_EQ(bus.levels(), all_lines);
}

TEST(ScriptedDevice, ListenerThatNeverAcknowledgesLeavesDataReleased) {
    Bus bus;
    Script pc;
    pc.pull(Line::atn).pull(Line::clk).wait_low(Line::data);
    pc.send_byte(0x28, false).mark(1);
    ListenerTiming deaf;
    deaf.acknowledge_frame = false;
    ScriptedDevice controller(bus, pc);
    ScriptedDevice listener(bus, Script().answer_attention().receive_byte(deaf));
    bus.run_until(50'000 * us);
    EXPECT_EQ(controller.first_mark(1), never);  // still waiting for the frame ack
    EXPECT_TRUE(bus.high(Line::data));
    ASSERT_EQ(listener.received().size(), 1u);
    EXPECT_EQ(listener.received()[0].value, 0x28);
}

// A device that goes leaves no pull behind, and its source is given out
// again.
TEST(ScriptedDevice, DestroyedDeviceReleasesItsLines) {
    Bus bus;
    int index = -1;
    {
        ScriptedDevice dev(bus, Script().pull(Line::data).pull(Line::clk).delay(1000 * us));
        bus.run_until(10 * us);
        EXPECT_FALSE(bus.high(Line::data));
        index = dev.source();
    }
    EXPECT_EQ(bus.levels(), all_lines);
    EXPECT_EQ(bus.add_source(), index);
}

TEST(ScriptedDevice, ScriptThatNeverWaitsIsStopped) {
    Bus bus;
    Script s;
    const StepIndex loop = s.here();
    s.mark(1).jump(loop);
    ScriptedDevice dev(bus, s);
    EXPECT_TRUE(dev.ran_away());
    EXPECT_TRUE(dev.finished());
    // A long loop that waits is no runaway.
    Script w;
    const StepIndex again = w.here();
    w.delay(1).repeat_from(again, 5000);
    ScriptedDevice waiting(bus, w);
    bus.run_until(1 * us * 1000);
    EXPECT_FALSE(waiting.ran_away());
    EXPECT_TRUE(waiting.finished());
}

}  // namespace
}  // namespace sim
