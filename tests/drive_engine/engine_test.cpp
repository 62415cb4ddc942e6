// The drive's bus engine against a scripted controller doing what a PC does.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "drive/engine/drive1541.h"
#include "testkit/scripted_device.h"
#include "tests/drive_engine/controller.h"
#include "tests/drive_engine/fake_dos.h"

namespace sim::test {
namespace {

using Log = std::vector<std::string>;

struct Desk {
    Bus bus;
    FakeDos dos;
    Drive1541 drive;
    explicit Desk(DriveConfig config = {}) : drive(bus, dos, config) {}
};

TEST(DriveEngine, ListenSequenceHandsSecondaryAndDataWithEoiToTheDos) {
    Desk desk;
    Script pc;
    listen_sequence(pc, 8, 0x6F, {'I', 0x0D}).mark(1);
    ScriptedDevice controller(desk.bus, pc);
    desk.bus.run_until(100 * ms);
    ASSERT_NE(controller.first_mark(1), never);
    EXPECT_EQ(desk.dos.log, (Log{"secondary 6F listen", "receive 49", "receive 0D eoi", "idle"}));
    // UNLISTEN then ATN released with nothing addressed: the idle loop.
    EXPECT_GT(desk.dos.idle_at.at(0), controller.first_mark(1) - 100 * us);
    EXPECT_EQ(desk.bus.levels(), all_lines);
}

TEST(DriveEngine, TalkSequenceSendsTheStreamWithEoiOnTheLastByteThenLetsGo) {
    Desk desk;
    desk.dos.talk_data = {0x30, 0x30, 0x2C, 0x0D};
    Script pc;
    talk_sequence(pc, 8, 0x6F);
    for (int i = 0; i < 4; ++i) pc.receive_byte();
    pc.mark(1);
    untalk(pc).mark(2);
    ScriptedDevice controller(desk.bus, pc);
    desk.bus.run_until(100 * ms);
    ASSERT_NE(controller.first_mark(2), never);
    EXPECT_EQ(controller.received(), (std::vector<ReceivedByte>{{0x30, false, false},
                                                                {0x30, false, false},
                                                                {0x2C, false, false},
                                                                {0x0D, false, true}}));
    EXPECT_EQ(desk.dos.log,
              (Log{"secondary 6F talk", "advance", "advance", "advance", "advance", "idle"}));
    EXPECT_EQ(desk.bus.levels(), all_lines);
}

// A secondary counts only after this drive's own LISTEN/TALK in the same ATN
// sequence, bit 4 is not part of a data secondary, and OPEN/CLOSE pass as
// they are.
TEST(DriveEngine, SecondaryAddressesAsTheDosSeesThem) {
    struct Case {
        std::initializer_list<std::uint8_t> bytes;
        Log expect;
    };
    const Case cases[] = {
        {{0x28, 0x75}, {"secondary 65 listen"}},
        {{0x28, 0xF2}, {"secondary F2 listen"}},
        {{0x28, 0xE2}, {"secondary E2 listen"}},
        {{0x48, 0x6F}, {"secondary 6F talk"}},
        {{0x62}, {}},              // no LISTEN before it
        {{0x28, 0x3F, 0x62}, {}},  // unlistened again
    };
    for (const Case& c : cases) {
        Desk desk;
        desk.dos.listen_ok = false;
        Script pc;
        under_atn(pc, c.bytes).delay(40 * us).release(Line::atn).release(Line::clk).mark(1);
        ScriptedDevice controller(desk.bus, pc);
        desk.bus.run_until(50 * ms);
        ASSERT_NE(controller.first_mark(1), never);
        Log got;
        for (const std::string& l : desk.dos.log) {
            if (l.rfind("secondary", 0) == 0) got.push_back(l);
        }
        EXPECT_EQ(got, c.expect) << "first byte " << int(*c.bytes.begin());
    }
}

// A CLOSE that writes is done under ATN: the next command byte (UNLISTEN)
// waits for it; a received byte that needs a busy buffer holds the next one
// back; a channel the DOS gives up on lets the bus go.
TEST(DriveEngine, TheDosBusyAfterAByteHoldsTheNextOne) {
    {
        Desk desk;
        desk.dos.close_busy = 1500 * ms;
        Script pc;
        under_atn(pc, {0x28, 0xE2}).mark(1).send_byte(0x3F, false).mark(2);
        pc.delay(40 * us).release(Line::atn).delay(40 * us).release(Line::clk);
        ScriptedDevice controller(desk.bus, pc);
        desk.bus.run_until(2 * 1000 * ms);
        ASSERT_NE(controller.first_mark(2), never);
        EXPECT_GE(controller.first_mark(2) - controller.first_mark(1), 1500 * ms);
        EXPECT_LT(controller.first_mark(2) - controller.first_mark(1), 1510 * ms);
        EXPECT_EQ(desk.dos.log, (Log{"secondary E2 listen", "idle"}));
    }
    {
        // The PC gives up on the UNLISTEN and lets go of ATN meanwhile: once
        // done, the drive finds ATN gone and lets the bus go too.
        Desk desk;
        desk.dos.close_busy = 1500 * ms;
        desk.dos.listen_ok = false;
        Script pc;
        under_atn(pc, {0x28, 0xE2}).delay(200 * ms).release_all();
        ScriptedDevice controller(desk.bus, pc);
        desk.bus.run_until(1000 * ms);
        EXPECT_FALSE(desk.bus.high(Line::data));  // still busy, DATA held
        desk.bus.run_until(2000 * ms);
        EXPECT_EQ(desk.bus.levels(), all_lines);
        EXPECT_EQ(desk.drive.engine().mode(), BusEngine::Mode::running);
    }
    {
        Desk desk;
        desk.dos.receive_busy = 400 * ms;
        Script pc;
        under_atn(pc, {0x28, 0x62}).delay(40 * us).release(Line::atn);
        pc.send_byte(0x11, false).mark(1).send_byte(0x22, false).mark(2);
        ScriptedDevice controller(desk.bus, pc);
        desk.bus.run_until(1000 * ms);
        ASSERT_NE(controller.first_mark(2), never);
        EXPECT_GE(controller.first_mark(2) - controller.first_mark(1), 400 * ms);
        EXPECT_EQ(desk.dos.log, (Log{"secondary 62 listen", "receive 11", "receive 22"}));
    }
    {
        Desk desk;
        desk.dos.listen_bytes = 1;
        Script pc;
        under_atn(pc, {0x28, 0x62}).delay(40 * us).release(Line::atn);
        pc.send_byte(0x11, false).mark(1);
        ScriptedDevice controller(desk.bus, pc);
        desk.bus.run_until(50 * ms);
        ASSERT_NE(controller.first_mark(1), never);
        // The PC holds CLK; the drive has let go of DATA.
        EXPECT_TRUE(desk.bus.high(Line::data));
        EXPECT_EQ(desk.drive.engine().mode(), BusEngine::Mode::running);
    }
}

TEST(DriveEngine, AnotherDevicesListenMakesTheDriveDropOut) {
    Desk desk;
    Script pc;
    under_atn(pc, {0x29});
    // The next command byte finds no listener: DATA stays released.
    pc.delay(100 * us).release(Line::clk).wait_high(Line::data, 1 * ms, 0).mark(1);
    pc.wait_low(Line::data, 1 * ms).mark(2);
    ScriptedDevice controller(desk.bus, pc);
    desk.bus.run_until(50 * ms);
    EXPECT_NE(controller.first_mark(1), never);
    EXPECT_EQ(controller.first_mark(2), never);
    EXPECT_TRUE(desk.dos.log.empty());
    EXPECT_EQ(desk.drive.engine().mode(), BusEngine::Mode::attention);
}

TEST(DriveEngine, AtnInTheMiddleOfAByteStopsTheTalkerAndTheByteIsSentAgain) {
    Desk desk;
    desk.dos.talk_data = {0x11, 0x22, 0x33};
    Script pc;
    talk_sequence(pc, 8, 0x60).receive_byte();
    // Ready for the second byte, then ATN while its bits run.
    pc.wait_high(Line::clk).delay(40 * us).release(Line::data).wait_low(Line::clk);
    pc.delay(400 * us).pull(Line::data);
    untalk(pc).delay(1 * ms);
    talk_sequence(pc, 8, 0x60).receive_byte().receive_byte().mark(1);
    untalk(pc);
    ScriptedDevice controller(desk.bus, pc);
    desk.bus.run_until(100 * ms);
    ASSERT_NE(controller.first_mark(1), never);
    EXPECT_EQ(controller.received(),
              (std::vector<ReceivedByte>{
                  {0x11, false, false}, {0x22, false, false}, {0x33, false, true}}));
    EXPECT_EQ(desk.dos.talk_pos, 3u);
}

TEST(DriveEngine, FrameErrorReleasesTheLinesAndKeepsTheByte) {
    Desk desk;
    desk.dos.talk_data = {0x55, 0x66};
    Script pc;
    talk_sequence(pc, 8, 0x60);
    // Ready for data, then DATA held again before the first bit.
    pc.wait_high(Line::clk).delay(40 * us).release(Line::data).wait_low(Line::clk);
    pc.delay(20 * us).pull(Line::data).wait_high(Line::clk, 5 * ms).mark(1);
    ScriptedDevice controller(desk.bus, pc);
    desk.bus.run_until(20 * ms);
    ASSERT_NE(controller.first_mark(1), never);  // the drive let go of CLK
    EXPECT_EQ(desk.dos.talk_pos, 0u);
    EXPECT_EQ(desk.bus.pulls(desk.drive.engine().source()), 0);
}

TEST(DriveEngine, NothingToSendOrNoListenerChannelReleasesTheBus) {
    {
        Desk desk;  // no talk data
        Script pc;
        talk_sequence(pc, 8, 0x62).wait_high(Line::clk, 1 * ms).mark(1);
        ScriptedDevice controller(desk.bus, pc);
        desk.bus.run_until(20 * ms);
        const Nanos taken = controller.first_mark(1);
        ASSERT_NE(taken, never);
        EXPECT_EQ(desk.bus.pulls(desk.drive.engine().source()), 0);
    }
    {
        Desk desk;
        desk.dos.listen_ok = false;
        Script pc;
        under_atn(pc, {0x28, 0x62}).delay(40 * us).release(Line::atn);
        pc.wait_high(Line::data, 1 * ms).mark(1);  // the listener let go of DATA
        ScriptedDevice controller(desk.bus, pc);
        desk.bus.run_until(20 * ms);
        EXPECT_NE(controller.first_mark(1), never);
    }
}

TEST(DriveEngine, AJobHoldsTheControllerOffThroughTheHardwareAcknowledge) {
    Desk desk;
    desk.dos.next_idle = IdleResult{300 * ms, ResetKind::none};
    Script pc;
    listen_sequence(pc, 8, 0x6F, {'U', '1'}).mark(1).delay(1 * ms);
    pc.release(Line::data).pull(Line::atn).pull(Line::clk).wait_low(Line::data, 1 * ms).mark(2);
    pc.send_byte(0x28, false).mark(3);
    ScriptedDevice controller(desk.bus, pc);
    desk.bus.run_until(1000 * ms);
    const Nanos job_end = desk.dos.idle_at.at(0) + 300 * ms;
    EXPECT_LT(controller.first_mark(2), controller.first_mark(1) + 2 * ms);  // present at once
    EXPECT_GT(controller.first_mark(3), job_end);  // served only after the job
    EXPECT_TRUE(desk.drive.engine().listening());
}

TEST(DriveEngine, ResetLineHoldsTheDriveAndItsRisingEdgeRunsThePowerOnSequence) {
    Desk desk;
    const int pc = desk.bus.add_source();
    desk.bus.run_until(10 * ms);
    desk.bus.pull(pc, Line::reset, true);
    desk.bus.run_until(15 * ms);
    EXPECT_FALSE(desk.bus.high(Line::clk));
    EXPECT_FALSE(desk.bus.high(Line::data));
    desk.bus.pull(pc, Line::reset, false);
    // Measured: CLK let go of at once, DATA held through the self-test.
    desk.bus.run_until(15 * ms + 40 * us);
    EXPECT_TRUE(desk.bus.high(Line::clk));
    EXPECT_FALSE(desk.bus.high(Line::data));
    desk.bus.run_until(15 * ms + 990 * ms);
    EXPECT_EQ(desk.dos.reset_at, std::vector<Nanos>{15 * ms + 1});  // a nanosecond after the edge
    EXPECT_FALSE(desk.bus.high(Line::data));                        // self-test still running
    EXPECT_EQ(desk.drive.engine().mode(), BusEngine::Mode::blind);
    desk.bus.run_until(15 * ms + 1010 * ms);
    EXPECT_FALSE(desk.bus.high(Line::data));
    EXPECT_EQ(desk.drive.engine().mode(), BusEngine::Mode::starting);  // ATN watched
    desk.bus.run_until(15 * ms + 1017 * ms);
    EXPECT_EQ(desk.bus.levels(), all_lines);
    desk.bus.run_until(15 * ms + 1051 * ms);
    EXPECT_EQ(desk.drive.engine().mode(), BusEngine::Mode::running);
    EXPECT_EQ(desk.dos.log, (Log{"reset"}));
}

TEST(DriveEngine, PowerOnAtATimeLosesAnEarlyCommandAndThePowerOnMessage) {
    DriveConfig config;
    config.power_on = 100 * ms;
    Desk desk(config);
    const int pc = desk.bus.add_source();
    desk.bus.run_until(50 * ms);
    desk.bus.pull(pc, Line::atn, true);  // not yet switched on: no answer
    desk.bus.run_until(60 * ms);
    EXPECT_TRUE(desk.bus.high(Line::data));
    desk.bus.pull(pc, Line::atn, false);
    desk.bus.run_until(600 * ms);
    EXPECT_EQ(desk.dos.reset_at, std::vector<Nanos>{100 * ms});
    desk.bus.pull(pc, Line::atn, true);  // before the DOS watches ATN: lost
    desk.bus.run_until(700 * ms);
    desk.bus.pull(pc, Line::atn, false);
    desk.bus.run_until(1200 * ms);
    EXPECT_EQ(desk.dos.log, (Log{"reset", "clear_status"}));
    // Afterwards it serves the bus as usual.
    Script s;
    listen_sequence(s, 8, 0x6F, {'I'}).mark(1);
    ScriptedDevice controller(desk.bus, s);
    desk.bus.run_until(1300 * ms);
    EXPECT_NE(controller.first_mark(1), never);
    EXPECT_EQ(desk.dos.log.at(2), "secondary 6F listen");
}

TEST(DriveEngine, WarmAndColdRestartsFromTheDos) {
    for (ResetKind kind : {ResetKind::warm, ResetKind::cold}) {
        Desk desk;
        desk.dos.next_idle = IdleResult{1 * ms, kind};
        Script pc;
        listen_sequence(pc, 8, 0x6F, {'U', 'I'}).mark(1);
        ScriptedDevice controller(desk.bus, pc);
        desk.bus.run_until(50 * ms);
        // The DOS restarted itself inside idle(); the engine only restarts
        // the bus side and does not reset the DOS a second time.
        EXPECT_TRUE(desk.dos.reset_at.empty());
        const bool cold = kind == ResetKind::cold;
        // The cold restart pulls DATA through its self-test; the warm one does not.
        EXPECT_EQ(desk.bus.high(Line::data), !cold);
        EXPECT_EQ(desk.drive.engine().mode(),
                  cold ? BusEngine::Mode::blind : BusEngine::Mode::running);
        desk.bus.run_until(1200 * ms);
        EXPECT_EQ(desk.drive.engine().mode(), BusEngine::Mode::running);
        EXPECT_EQ(desk.bus.levels(), all_lines);
    }
}

// An ATN pulse over before the DOS serves it: the service finds ATN
// released and goes idle, letting go of DATA.
TEST(DriveEngine, ShortAtnPulseLeavesTheDriveIdle) {
    Desk desk;
    const int pc = desk.bus.add_source();
    desk.bus.run_until(1 * ms);
    desk.bus.pull(pc, Line::atn, true);
    desk.bus.run_until(1 * ms + 10 * us);
    EXPECT_FALSE(desk.bus.high(Line::data));  // the hardware acknowledge
    desk.bus.pull(pc, Line::atn, false);
    desk.bus.run_until(3 * ms);
    EXPECT_EQ(desk.bus.levels(), all_lines);
    EXPECT_EQ(desk.drive.engine().mode(), BusEngine::Mode::running);
    // And it serves the next command as usual.
    Script s;
    listen_sequence(s, 8, 0x6F, {'I'}).mark(1);
    ScriptedDevice controller(desk.bus, s);
    desk.bus.run_until(100 * ms);
    EXPECT_NE(controller.first_mark(1), never);
}

// A second listener slower to be ready than the drive: the drive's EOI timer
// starts only when DATA reads released, so ordinary bytes stay ordinary.
TEST(DriveEngine, SlowerSecondListenerDoesNotTurnBytesIntoEoi) {
    Desk desk;
    ListenerTiming slow;
    slow.ready_delay = 700 * us;  // ready long after the drive's EOI time-out
    slow.eoi_timeout = 2 * ms;
    // Its frame acknowledge comes after the drive's, so the PC, which sees
    // only the first, goes on once both have the byte.
    slow.frame_ack = 100 * us;
    ScriptedDevice other(desk.bus, Script::listener(5, slow));
    TalkerTiming pc_timing;
    pc_timing.non_eoi_response = 150 * us;  // well inside Tne
    Script pc;
    listen_sequence(pc, 8, 0x6F, {0x55, 0x0D}, pc_timing).mark(1);
    ScriptedDevice controller(desk.bus, pc);
    desk.bus.run_until(200 * ms);
    ASSERT_NE(controller.first_mark(1), never);
    EXPECT_EQ(desk.dos.log, (Log{"secondary 6F listen", "receive 55", "receive 0D eoi", "idle"}));
}

// After "UI-" the talker leaves out its 40 us delay in every bit.
TEST(DriveEngine, FastSerialShortensTheBitValidTime) {
    for (bool fast : {false, true}) {
        Desk desk;
        desk.dos.fast = fast;
        desk.dos.talk_data = {0xFF};
        // How often CLK stays released for each duration: the bits' is the
        // one that comes eight times.
        struct Clk : BusListener {
            Nanos rise = 0;
            std::map<Nanos, int> highs;
            void lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) override {
                if (!(changed & line_bit(Line::clk))) return;
                if (levels & line_bit(Line::clk))
                    rise = now;
                else if (rise)
                    ++highs[now - rise];
            }
        } clk;
        Script pc;
        talk_sequence(pc, 8, 0x60).receive_byte().mark(1);
        ScriptedDevice controller(desk.bus, pc);
        desk.bus.attach(&clk);
        desk.bus.run_until(50 * ms);
        desk.bus.detach(&clk);
        ASSERT_NE(controller.first_mark(1), never);
        EXPECT_EQ(controller.received().at(0).value, 0xFF);
        const Interval& want =
            fast ? drive_timing::talk_bit_valid_fast : drive_timing::talk_bit_valid;
        EXPECT_EQ(clk.highs[want.typ], 8) << fast;
    }
}

// The EOI time-out is a latch of the drive's: the same for every byte, 318
// or 618 us, whatever the random seed.
TEST(DriveEngine, EoiTimeoutIsOneLatchPerDrive) {
    bool saw[2] = {false, false};
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        Desk desk(DriveConfig{8, TimingSetting::random(seed), {}});
        std::vector<Nanos> timeouts;
        struct Eoi : BusListener {
            std::vector<Nanos>* out;
            Nanos released = 0;
            bool high = true;
            void lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) override {
                if (!(changed & line_bit(Line::data))) return;
                const bool h = (levels & line_bit(Line::data)) != 0;
                if (h) released = now;
                // Released and pulled again with CLK still released: the
                // drive's EOI acknowledge.
                if (!h && (levels & line_bit(Line::clk)) && (levels & line_bit(Line::atn)))
                    out->push_back(now - released);
            }
        } eoi;
        eoi.out = &timeouts;
        desk.bus.attach(&eoi);
        Script pc;
        listen_sequence(pc, 8, 0x6F, {0x0D});
        listen_sequence(pc, 8, 0x6F, {0x0D});
        listen_sequence(pc, 8, 0x6F, {0x0D}).mark(1);
        ScriptedDevice controller(desk.bus, pc);
        desk.bus.run_until(300 * ms);
        desk.bus.detach(&eoi);
        ASSERT_NE(controller.first_mark(1), never);
        ASSERT_EQ(timeouts.size(), 3u) << seed;
        EXPECT_EQ(timeouts[0], timeouts[1]);
        EXPECT_EQ(timeouts[1], timeouts[2]);
        saw[timeouts[0] == drive_timing::listen_eoi_timeout.max] = true;
        EXPECT_TRUE(timeouts[0] == drive_timing::listen_eoi_timeout.min ||
                    timeouts[0] == drive_timing::listen_eoi_timeout.max);
    }
    EXPECT_TRUE(saw[0] && saw[1]);
}

// A DOS lost for ever (a loop, a jump into RAM): the hardware still answers
// ATN, but no byte is ever taken, until RESET restarts the drive.
TEST(DriveEngine, LostDosAnswersNothingUntilReset) {
    Desk desk;
    desk.dos.next_idle = IdleResult{lost_until_reset, ResetKind::none};
    Script pc;
    listen_sequence(pc, 8, 0x6F, {'U'}).mark(1).delay(1 * ms);
    pc.release(Line::data).pull(Line::atn).pull(Line::clk).wait_low(Line::data, 1 * ms).mark(2);
    pc.delay(100 * us).release(Line::clk).wait_high(Line::data, 20 * ms).mark(3);
    ScriptedDevice controller(desk.bus, pc);
    desk.bus.run_until(10'000 * ms);
    EXPECT_NE(controller.first_mark(2), never);  // present
    EXPECT_EQ(controller.first_mark(3), never);  // never ready for the byte
    EXPECT_EQ(desk.drive.engine().mode(), BusEngine::Mode::busy);
    const int reset = desk.bus.add_source();
    desk.bus.pull(reset, Line::reset, true);
    desk.bus.run_until(10'010 * ms);
    desk.bus.pull(reset, Line::reset, false);
    desk.bus.run_until(11'100 * ms);
    EXPECT_EQ(desk.drive.engine().mode(), BusEngine::Mode::running);
    EXPECT_EQ(desk.dos.log.back(), "reset");
}

// A drive that goes leaves the bus as it found it.
TEST(DriveEngine, DestroyedDriveReleasesItsLines) {
    Bus bus;
    FakeDos dos;
    {
        DriveConfig config;
        config.power_on = 0;
        Drive1541 drive(bus, dos, config);
        bus.run_until(1 * ms);
        EXPECT_FALSE(bus.high(Line::data));  // the self-test holds DATA
    }
    EXPECT_EQ(bus.levels(), all_lines);
}

}  // namespace
}  // namespace sim::test
