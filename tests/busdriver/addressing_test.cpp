// Addressing commands and the held-back byte, against scripted devices.
#include <gtest/gtest.h>

#include "testkit/sim_pc.h"

namespace {

using sim::Line;
using sim::ReceivedByte;
using sim::Script;
using test::atn_byte;
using test::data_byte;
using test::SimPc;

// Runs the driver's addressing calls against devices scripted to take a fixed number of bytes, and
// checks the bytes that arrive, the bus status and the lines the PC still pulls. The thread
// through most cases is the one byte that bus_put keeps back: the next put sends it plain, while
// an UNLISTEN or TALK sends it first, marked with EOI. Received bytes are read through seen(),
// which lets the bus catch up with the PC before comparing.
class Addressing : public test::DriverTest {};

TEST_F(Addressing, ThreePutsGoOutOneLateAndTheLastWithEoiBeforeUnlisten) {
    // Six bytes to take: LISTEN, the secondary, three data bytes and UNLISTEN.
    auto& drive = pc.attach(Script::listener(6));
    bus_listen(8);
    bus_listen_secondary(0x62);
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_FALSE(SimPc::pc_pulls_atn());
    EXPECT_TRUE(SimPc::pc_pulls_clk());

    bus_put('A');
    EXPECT_EQ(seen(drive).size(), 2u);  // held
    bus_put('B');
    EXPECT_EQ(seen(drive).size(), 3u);  // A went out
    bus_put('C');
    EXPECT_EQ(seen(drive).size(), 4u);  // B went out
    bus_unlisten();
    EXPECT_EQ(bus_status(), BUS_OK);
    // 0x28 is LISTEN 0x20 plus device 8. C alone carries EOI, since only bus_unlisten shows that
    // no byte follows it.
    EXPECT_EQ(seen(drive),
              (std::vector<ReceivedByte>{atn_byte(0x28), atn_byte(0x62), data_byte('A'),
                                         data_byte('B'), data_byte('C', true), atn_byte(0x3F)}));
    EXPECT_EQ(out_pending, 0);
    EXPECT_FALSE(SimPc::pc_pulls_atn());
    EXPECT_FALSE(SimPc::pc_pulls_clk());
    EXPECT_TRUE(SimPc::pc_pulls_data());
}

TEST_F(Addressing, UnlistenWithNothingHeldSendsOnlyUnlisten) {
    auto& drive = pc.attach(Script::listener(1));
    bus_unlisten();
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_EQ(seen(drive), (std::vector<ReceivedByte>{atn_byte(0x3F)}));
}

TEST_F(Addressing, HeldByteGoesToTheListenerWithEoiBeforeTalk) {
    auto& drive = pc.attach(Script::listener(4));
    bus_listen(9);
    bus_listen_secondary(0x6F);
    bus_put('I');
    // The held byte must leave before TALK (0x40 + 9 = 0x49), while device 9 is still the
    // listener.
    bus_talk(9);
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_EQ(seen(drive), (std::vector<ReceivedByte>{atn_byte(0x29), atn_byte(0x6F),
                                                      data_byte('I', true), atn_byte(0x49)}));
    EXPECT_TRUE(SimPc::pc_pulls_atn());  // TALK leaves ATN pulled
}

TEST_F(Addressing, AFailedFlushDropsTheHeldByteAndTheCommand) {
    auto& drive = pc.attach(Script::listener(2));  // gone after the secondary
    bus_listen(8);
    bus_listen_secondary(0x62);
    bus_put('X');
    // The flush of X comes first and finds nobody, so TALK is given up and the status is that of
    // the flush.
    bus_talk(8);
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    EXPECT_EQ(out_pending, 0);
    EXPECT_EQ(seen(drive).size(), 2u);  // no TALK
    EXPECT_FALSE(SimPc::pc_pulls_atn());
}

// After a failed send the new byte is held; the failed one is never resent.
TEST_F(Addressing, PutAfterAFailedSendHoldsTheNewByte) {
    pc.attach(Script::listener(2));
    bus_listen(8);
    bus_listen_secondary(0x62);
    bus_put('A');
    bus_put('B');  // sends A to nobody
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    // A was dropped with the failure, yet B is held although the status is an error.
    EXPECT_EQ(out_pending, 1);
    EXPECT_EQ(out_byte, 'B');

    // A listener that holds DATA and takes what comes next.
    auto& late = pc.attach(Script().pull(Line::data).receive_byte().receive_byte());
    // The earlier failure doesn't block this flush: B goes out with EOI, then UNLISTEN.
    bus_unlisten();
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_EQ(seen(late), (std::vector<ReceivedByte>{data_byte('B', true), atn_byte(0x3F)}));
}

TEST_F(Addressing, ListenWithNoDeviceReleasesAtn) {
    bus_listen(8);
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    EXPECT_FALSE(SimPc::pc_pulls_atn());
    EXPECT_FALSE(SimPc::pc_pulls_clk());
    EXPECT_TRUE(SimPc::pc_pulls_data());
}

TEST_F(Addressing, TalkAndTurnaroundHandTheBusToTheDrive) {
    auto& drive = pc.attach(Script::talker({0x42}));
    bus_talk(8);
    bus_talk_secondary(0x6F);
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_FALSE(SimPc::pc_pulls_atn());
    EXPECT_FALSE(SimPc::pc_pulls_clk());
    EXPECT_TRUE(SimPc::pc_pulls_data());
    // This reads the line itself, not the PC's shadow; as the PC has let go of CLK, a low level
    // must come from the drive.
    EXPECT_FALSE(pc.bus().high(Line::clk));  // the drive holds it
    EXPECT_EQ(bus_receive_byte(), 0x42);
    EXPECT_EQ(bus_status(), BUS_EOI);
    bus_untalk();
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_EQ(seen(drive),
              (std::vector<ReceivedByte>{atn_byte(0x48), atn_byte(0x6F), atn_byte(0x5F)}));
}

TEST_F(Addressing, TalkSecondaryWithADriveThatNeverTakesClk) {
    pc.attach(Script::listener(2));  // takes TALK and secondary, then nothing
    bus_talk(8);
    bus_talk_secondary(0x60);
    // Both command bytes were taken; what times out is the wait for the drive to pull CLK.
    EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT);
    EXPECT_FALSE(SimPc::pc_pulls_atn());
    EXPECT_FALSE(SimPc::pc_pulls_clk());
    EXPECT_TRUE(SimPc::pc_pulls_data());
}

TEST_F(Addressing, AbortKeepsTheStatusItWasCalledWith) {
    for (bus_code code : {BUS_WRITE_TIMEOUT, BUS_NO_DEVICE, BUS_OK}) {
        // Takes the UNLISTEN, then leaves: the UNTALK finds nobody.
        auto& drive = pc.attach(Script::listener(1));
        bus_set_status(code);
        bus_abort();
        // The UNTALK that finds nobody must not replace the code, so even BUS_OK survives the
        // abort.
        EXPECT_EQ(bus_status(), code);
        EXPECT_EQ(seen(drive), (std::vector<ReceivedByte>{atn_byte(0x3F)}));
    }
}

}  // namespace
