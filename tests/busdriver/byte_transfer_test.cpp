// Lines and single bytes, against scripted devices, in virtual time.
#include <gtest/gtest.h>

#include "testkit/sim_pc.h"

namespace {

using sim::Line;
using sim::Script;
using test::data_byte;
using test::SimPc;

constexpr sim::Nanos us = 1000;

using ByteTransfer = test::DriverTest;

TEST_F(ByteTransfer, AnyNonZeroLevelReleasesALine) {
    struct Case {
        void (*set)(uint8_t);
        bool (*pulled)();
    };
    for (Case c : {Case{bus_data, SimPc::pc_pulls_data}, Case{bus_clock, SimPc::pc_pulls_clk},
                   Case{bus_atn, SimPc::pc_pulls_atn}}) {
        for (uint8_t level : {1, 2, 0x80, 0xFF}) {
            c.set(0);
            EXPECT_TRUE(c.pulled());
            c.set(level);
            EXPECT_FALSE(c.pulled()) << int(level);
        }
    }
    EXPECT_EQ(control_shadow, 0xC4);
}

TEST_F(ByteTransfer, NoDeviceAnswersAfterTheListenerWindow) {
    const host::Ticks start = pc.ticks();
    bus_send_byte(0x28);
    const host::Ticks took = pc.ticks() - start;
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    EXPECT_GE(took, 2560u);
    EXPECT_LE(took, 2560u + 20 + 110);  // the pause before CLK, the window's set-up, the release
    EXPECT_FALSE(SimPc::pc_pulls_atn());
    EXPECT_FALSE(SimPc::pc_pulls_clk());
    EXPECT_TRUE(SimPc::pc_pulls_data());
}

TEST_F(ByteTransfer, SendsToAListenerLeastSignificantBitFirst) {
    for (uint8_t value : {0x00, 0x01, 0x80, 0x5A, 0xFF}) {
        SimPc fresh;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        auto& listener = fresh.attach(Script().pull(Line::data).receive_byte());
        bus_send_byte(value);
        fresh.settle();
        EXPECT_EQ(bus_status(), BUS_OK);
        ASSERT_EQ(listener.received().size(), 1u);
        EXPECT_EQ(listener.received()[0], data_byte(value)) << int(value);
        // Afterwards the PC holds CLK and leaves DATA to the listener.
        EXPECT_TRUE(SimPc::pc_pulls_clk());
        EXPECT_FALSE(SimPc::pc_pulls_data());
    }
}

// A listener that already holds DATA (as between bytes) ends the
// listener-present wait on its first pass: one read-back of channel 2.
TEST_F(ByteTransfer, ListenerAlreadyHoldingDataEndsThePresenceWaitAtOnce) {
    pc.attach(Script().pull(Line::data).receive_byte());
    std::vector<sim::PortAccess> log;
    pc.machine().log_accesses(&log);
    bus_send_byte(0x33);
    pc.machine().log_accesses(nullptr);
    EXPECT_EQ(bus_status(), BUS_OK);
    // Passes from the window's start (count byte 0x0A) to the tick-window watch.
    std::size_t i = 0;
    while (!(log[i].write && log[i].port == 0x42 && log[i].value == 0x0A)) i++;
    int read_backs = 0;
    for (; log[i].port != 0x40; i++) read_backs += !log[i].write && log[i].port == 0x42;
    EXPECT_EQ(read_backs, 1);
}

TEST_F(ByteTransfer, SendsWithEndOrIdentifyWhenAsked) {
    auto& listener = pc.attach(Script().pull(Line::data).receive_byte());
    send_eoi = 1;
    bus_send_byte(0x41);
    send_eoi = 0;
    pc.settle();
    EXPECT_EQ(bus_status(), BUS_OK);
    ASSERT_EQ(listener.received().size(), 1u);
    EXPECT_EQ(listener.received()[0], data_byte(0x41, true));
}

TEST_F(ByteTransfer, ListenerFaultsEndInAWriteTimeout) {
    struct Case {
        const char* name;
        sim::ListenerTiming timing;
        bool eoi;
    };
    sim::ListenerTiming no_eoi_ack;
    no_eoi_ack.acknowledge_eoi = false;
    sim::ListenerTiming no_frame_ack;
    no_frame_ack.acknowledge_frame = false;
    for (const Case& c : {Case{"EOI never acknowledged", no_eoi_ack, true},
                          Case{"frame never acknowledged", no_frame_ack, false}}) {
        SimPc fresh;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        fresh.attach(Script().pull(Line::data).receive_byte(c.timing));
        send_eoi = c.eoi;
        bus_send_byte(0x99);
        send_eoi = 0;
        EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT) << c.name;
        EXPECT_FALSE(SimPc::pc_pulls_atn());
        EXPECT_FALSE(SimPc::pc_pulls_clk());
        EXPECT_TRUE(SimPc::pc_pulls_data());
    }
}

// A raw talker: holds CLK, then sends `bytes` (EOI on the last).
Script talker_of(const std::vector<uint8_t>& bytes) {
    Script s;
    s.pull(Line::clk);
    for (std::size_t i = 0; i < bytes.size(); i++) s.send_byte(bytes[i], i + 1 == bytes.size());
    return s.release(Line::clk);
}

TEST_F(ByteTransfer, ReceivesBytesAndTheTalkersEndOrIdentify) {
    pc.attach(talker_of({0x30, 0x81, 0x0D}));
    bus_data(0);  // as the turnaround leaves it
    EXPECT_EQ(bus_receive_byte(), 0x30);
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_TRUE(SimPc::pc_pulls_data());  // held until the next byte
    EXPECT_EQ(bus_receive_byte(), 0x81);
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_EQ(bus_receive_byte(), 0x0D);
    EXPECT_EQ(bus_status(), BUS_EOI);
    EXPECT_FALSE(SimPc::pc_pulls_clk());
    EXPECT_FALSE(SimPc::pc_pulls_data());
}

// A short pull on DATA while a bit is valid (CLK released): a talker never
// changes DATA then, so the byte is reported as noise, whether the pull fell
// on the read that took the bit or after it. The handshake is finished as for
// any byte, and the next byte is taken as usual.
TEST_F(ByteTransfer, DataChangingWhileABitIsValidIsReportedAsNoise) {
    struct Case {
        const char* name;
        sim::Nanos glitch_at;  // after CLK is released for bit 3
        std::uint8_t value;    // what the PC took
    };
    const Case cases[] = {
        {"on the read that takes the bit", 0, 0xF7},
        {"after the bit was taken", 25 * us, 0xFF},
    };
    for (const Case& c : cases) {
        SimPc fresh;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        Script s;
        s.pull(Line::clk).delay(100 * us).release(Line::clk).wait_high(Line::data);
        s.delay(40 * us).pull(Line::clk);
        for (int bit = 0; bit < 8; bit++) {
            s.delay(70 * us).release(Line::clk);
            if (bit == 3) {
                s.delay(c.glitch_at).pull(Line::data).delay(3 * us).release(Line::data);
                s.delay(60 * us - c.glitch_at - 3 * us);
            } else {
                s.delay(60 * us);
            }
            s.pull(Line::clk);
        }
        s.wait_low(Line::data).send_byte(0x42, true).release(Line::clk);
        fresh.attach(s);
        bus_data(0);
        EXPECT_EQ(bus_receive_byte(), c.value) << c.name;
        EXPECT_EQ(bus_status(), BUS_DATA_NOISE) << c.name;
        EXPECT_TRUE(SimPc::pc_pulls_data()) << c.name;  // the frame acknowledge
        EXPECT_EQ(bus_receive_byte(), 0x42) << c.name;
        EXPECT_EQ(bus_status(), BUS_EOI) << c.name;
    }
}

TEST_F(ByteTransfer, TalkerFaultsEndInAReadTimeoutWithResultZero) {
    struct Case {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        {"never ready", Script().pull(Line::clk)},
        {"EOI, then never pulls CLK", Script()
                                          .pull(Line::clk)
                                          .delay(100 * us)
                                          .release(Line::clk)
                                          .wait_high(Line::data)
                                          .wait_low(Line::data)
                                          .wait_high(Line::data)},
        {"stops after the first bit", Script()
                                          .pull(Line::clk)
                                          .delay(100 * us)
                                          .release(Line::clk)
                                          .wait_high(Line::data)
                                          .delay(40 * us)
                                          .pull(Line::clk)
                                          .delay(70 * us)
                                          .release(Line::clk)
                                          .delay(60 * us)
                                          .pull(Line::clk)},
    };
    for (const Case& c : cases) {
        SimPc fresh;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        fresh.attach(c.script);
        bus_data(0);
        EXPECT_EQ(bus_receive_byte(), 0) << c.name;
        EXPECT_EQ(bus_status(), BUS_READ_TIMEOUT) << c.name;
        EXPECT_FALSE(SimPc::pc_pulls_atn());
        EXPECT_FALSE(SimPc::pc_pulls_clk());
        EXPECT_TRUE(SimPc::pc_pulls_data());
    }
}

// The pass counter is as wide as the time-out count: a wait that never ends
// stops after its count of passes, also above 32,768 (where a 16-bit counter
// would stop every wait at 32,768 passes, whatever the count).
TEST_F(ByteTransfer, WaitsFollowTimeOutCountsAbove32768) {
    struct Case {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        // Paced wait for the talker to get ready (CLK released): it never does.
        {"paced", Script().pull(Line::clk)},
        // Counted wait for the first bit: CLK pulled and never released.
        {"counted", Script()
                        .pull(Line::clk)
                        .delay(100 * us)
                        .release(Line::clk)
                        .wait_high(Line::data)
                        .delay(40 * us)
                        .pull(Line::clk)},
    };
    for (const Case& c : cases) {
        std::uint64_t accesses[3];
        const uint32_t counts[3] = {20000, 40000, 80000};
        for (int k = 0; k < 3; k++) {
            // At 0.5 us an access the PC's own count is about 128,000: the
            // counts tried stay below it, so the waits end by their passes
            // and not at the BIOS's bound above the calibrated time.
            sim::MachineConfig config;
            config.io_ns = 500;
            SimPc fresh(config);
            ASSERT_EQ(bus_init(1, 1), 0x37A);
            timeout_count = counts[k];
            fresh.attach(c.script);
            bus_data(0);
            const std::uint64_t before = fresh.machine().port_accesses();
            bus_receive_byte();
            EXPECT_EQ(bus_status(), BUS_READ_TIMEOUT) << c.name;
            accesses[k] = fresh.machine().port_accesses() - before;
        }
        // Twice the count, twice the passes (the paced wait's passes are
        // spread over the timer's turns, so only about).
        EXPECT_NEAR(double(accesses[1]) / double(accesses[0]), 2.0, 0.1) << c.name;
        EXPECT_NEAR(double(accesses[2]) / double(accesses[1]), 2.0, 0.1) << c.name;
    }
}

}  // namespace
