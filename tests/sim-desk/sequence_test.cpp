// Whole sequences against the simulated drive: what the desk does when the
// cable, the device number or the drive's power-on do not fit.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testkit/sim_desk.h"

namespace {

using test::read_channel;
using test::SimDesk;

std::string status_text() {
    char text[81];
    read_drive_status(8, text, sizeof text);
    return text;
}

// ATN released after the CLOSE byte and pulled again at once for UNLISTEN:
// the drive must serve the second ATN, or the UNLISTEN runs out of time.
TEST(Sequence, UnlistenRightAfterACloseIsServed) {
    SimDesk desk;
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    const auto message = read_channel(8, 0x6F);
    ASSERT_EQ(message.status, BUS_EOI);
    bus_listen(8);
    EXPECT_EQ(bus_status(), BUS_OK);
    bus_listen_secondary(0xEF);
    EXPECT_EQ(bus_status(), BUS_OK);
    bus_unlisten();
    EXPECT_EQ(bus_status(), BUS_OK);
}

// An interrupt that takes the PC away inside the writes that start a
// command (50 us, longer than the drive takes to start serving ATN): the
// drive must still find CLK held when it looks, or it reads "ready to send"
// and the command fails as if no drive were there.
TEST(Sequence, AnInterruptInsideTheAttentionWritesIsHarmless) {
    // Where the TALK's writes fall, from a run without the interrupt.
    std::vector<sim::PortAccess> log;
    sim::Nanos second_write = 0;
    {
        SimDesk desk;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        desk.machine().advance(1'100'000'000);  // past the self-test
        desk.machine().log_accesses(&log);
        bus_talk(8);
        desk.machine().log_accesses(nullptr);
        int writes = 0;
        for (const auto& a : log)
            if (a.write && a.port == 0x37A && ++writes == 2) second_write = a.at;
        ASSERT_GT(second_write, 0u);
        bus_untalk();
    }
    sim::SimOptions options;
    options.machine.stalls.push_back({second_write + 1, 50'000});
    SimDesk desk(options);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    desk.machine().advance(1'100'000'000);
    bus_talk(8);
    EXPECT_EQ(bus_status(), BUS_OK);
    bus_talk_secondary(0x6F);
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_EQ(bus_receive_byte(), '7');  // "73,CBM DOS V2.6 1541,00,00"
    bus_untalk();
}

TEST(Sequence, TheCableArgumentMustMatchTheCable) {
    for (int wiring : {0, 1}) {
        for (uint8_t cable : {0, 1}) {
            sim::SimOptions o;
            o.machine.cable_wiring = wiring;
            SimDesk desk(o);
            ASSERT_EQ(bus_init(1, cable), 0x37A);
            const std::string text = status_text();
            if (wiring == cable) {
                EXPECT_EQ(text, "73,CBM DOS V2.6 1541,00,00");
                EXPECT_EQ(bus_status(), BUS_EOI);
            } else {
                EXPECT_TRUE(bus_failed(bus_status())) << wiring << " " << int(cable);
            }
        }
    }
}

TEST(Sequence, OnlyTheDrivesOwnDeviceNumberAnswers) {
    sim::SimOptions o;
    o.drive_device = 9;
    SimDesk desk(o);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    char text[81];
    read_drive_status(8, text, sizeof text);
    EXPECT_TRUE(bus_failed(bus_status()));
    EXPECT_STREQ(text, "");
    read_drive_status(9, text, sizeof text);
    EXPECT_EQ(bus_status(), BUS_EOI);
    EXPECT_STREQ(text, "73,CBM DOS V2.6 1541,00,00");
}

TEST(Sequence, NoDriveOnTheBus) {
    sim::SimOptions o;
    o.no_drive = true;
    SimDesk desk(o);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    EXPECT_EQ(status_text(), "");
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
}

// A drive switched on just now holds the bus through its self-test; a TALK
// then goes unanswered and costs the power-on message.
TEST(Sequence, PowerOnMessageIsLostToATalkDuringTheSelfTest) {
    sim::SimOptions early;
    early.power_on_at_ms = 0;
    {
        SimDesk desk(early);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        EXPECT_EQ(status_text(), "");
        EXPECT_TRUE(bus_failed(bus_status()));
        desk.machine().advance(2'000'000'000);
        EXPECT_EQ(status_text(), "00, OK,00,00");
    }
    {
        SimDesk desk(early);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        desk.machine().advance(1'200'000'000);
        EXPECT_EQ(status_text(), "73,CBM DOS V2.6 1541,00,00");
    }
}

// The cable ties INIT to the drive's RESET: holding INIT low holds the
// drive in reset; letting it go restarts the drive as at power-on.
TEST(Sequence, InitLineResetsTheDrive) {
    SimDesk desk;
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    EXPECT_EQ(status_text(), "73,CBM DOS V2.6 1541,00,00");
    EXPECT_EQ(status_text(), "00, OK,00,00");

    port_out(0x37A, 0xC0);  // INIT low
    desk.machine().advance(10'000'000);
    EXPECT_FALSE(desk.machine().bus().high(sim::Line::reset));
    EXPECT_FALSE(desk.machine().bus().high(sim::Line::data));  // the drive's outputs in reset
    port_out(0x37A, 0xC4);
    desk.machine().advance(1'200'000'000);
    EXPECT_EQ(status_text(), "73,CBM DOS V2.6 1541,00,00");
}

}  // namespace
