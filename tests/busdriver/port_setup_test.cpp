// Port set-up, cable wiring and the timing base, in virtual time.
#include <gtest/gtest.h>

#include <set>

#include "testkit/sim_pc.h"

namespace {

using test::SimPc;

sim::MachineConfig config_with(std::uint16_t lpt1, std::uint16_t lpt2 = 0) {
    sim::MachineConfig c;
    c.lpt = {lpt1, lpt2, 0, 0};
    return c;
}

TEST(PortSetup, FindsLpt1AndLeavesThePortAtRest) {
    SimPc pc;
    EXPECT_EQ(bus_init(1, 1), 0x37A);
    EXPECT_EQ(pc.machine().control_register(1), 0xC4);
    EXPECT_EQ(pc.machine().data_register(1), 0);
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_EQ(open_files, 0);
    EXPECT_EQ(out_pending, 0);
    EXPECT_EQ(out_byte, 0);
    EXPECT_EQ(send_eoi, 0);
    for (int i = 1; i < FILE_TABLE_SIZE; i++) EXPECT_EQ(file_table[i].file_number, 0);
    EXPECT_EQ(pc.machine().system_control() & 1, 0);
}

TEST(PortSetup, ResetClearsAnEarlierRunsFiles) {
    SimPc pc;
    file_table[3] = {3, 0x62, 8};
    open_files = 1;
    out_pending = 1;
    out_byte = 0x55;
    send_eoi = 1;
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    EXPECT_EQ(file_table[3].file_number, 0);
    EXPECT_EQ(file_table[3].secondary, 0x62);  // only the number frees a slot
    EXPECT_EQ(open_files, 0);
    EXPECT_EQ(out_pending | out_byte | send_eoi, 0);
}

TEST(PortSetup, TakesAPortOfFiveOrAboveAsItsBaseAddress) {
    SimPc pc(config_with(0x378, 0x3BC));
    EXPECT_EQ(bus_init(0x3BC, 1), 0x3BE);
}

TEST(PortSetup, MissingTableEntryChangesNothing) {
    SimPc pc;
    ASSERT_NE(bus_init(1, 0), 0);
    const uint32_t timeout = timeout_count;
    bus_set_status(BUS_READ_TIMEOUT);
    const std::uint64_t accesses = pc.machine().port_accesses();

    EXPECT_EQ(bus_init(2, 1), 0);
    EXPECT_EQ(control_port, 2);
    EXPECT_EQ(pc.machine().port_accesses(), accesses);  // no port touched
    EXPECT_EQ(timeout_count, timeout);
    EXPECT_EQ(clk_mask, 0x01);  // still cable 0
    EXPECT_EQ(bus_status(), BUS_READ_TIMEOUT);
}

TEST(PortSetup, PortNumbersBelowOneTouchNothing) {
    SimPc pc;
    for (int16_t port : {0, -1, -32768}) {
        EXPECT_EQ(bus_init(port, 1), 0) << port;
    }
    EXPECT_EQ(pc.machine().port_accesses(), 0u);
}

TEST(PortSetup, RefusesAPortWhoseDataRegisterTakesNoWrite) {
    sim::MachineConfig c;
    c.dead_data_register = true;
    SimPc pc(c);
    EXPECT_EQ(bus_init(1, 1), 0);
    EXPECT_EQ(control_port, 0x37A);
    EXPECT_FALSE(pc.machine().port_written(0x37A));  // never got to the rest state
}

TEST(PortSetup, CableWiringMasks) {
    struct Case {
        uint8_t cable, atn, clk, data;
    };
    for (Case c : {Case{0, 0x08, 0x01, 0x02}, Case{1, 0x01, 0x02, 0x08}, Case{2, 0x01, 0x02, 0x08},
                   Case{255, 0x01, 0x02, 0x08}}) {
        SimPc pc;
        ASSERT_EQ(bus_init(1, c.cable), 0x37A);
        uint8_t atn, clk, data;
        uint16_t control;
        bus_wiring(&atn, &clk, &data, &control);
        EXPECT_EQ(atn, c.atn) << int(c.cable);
        EXPECT_EQ(clk, c.clk) << int(c.cable);
        EXPECT_EQ(data, c.data) << int(c.cable);
        EXPECT_EQ(control, 0x37A);
    }
}

// The calibration counts read passes over 38,400 ticks: one port access a
// pass, so the count follows the access cost.
TEST(PortSetup, CalibrationFollowsTheAccessCost) {
    for (sim::Nanos io_ns : {1000u, 500u, 250u}) {
        sim::MachineConfig c;
        c.io_ns = io_ns;
        SimPc pc(c);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        // From the gate pulse the count runs 38,400 ticks to 0, one more to
        // 0xFFFF, and is loaded one tick after the trigger.
        const double window_ns = 38402.0 * 1e9 / host::pit_hz;
        const double passes = window_ns / double(io_ns);
        EXPECT_EQ(timeout_count % 2, 0u);
        EXPECT_NEAR(double(timeout_count), 2 * passes, 4.0) << io_ns;
        EXPECT_EQ(bus_timeout(), timeout_count);
    }
}

TEST(PortSetup, StatusAccessors) {
    for (bus_code code : {BUS_EOI, BUS_READ_TIMEOUT, BUS_OK}) {
        bus_set_status(code);
        EXPECT_EQ(bus_status(), code);
        EXPECT_EQ(status_code, code);
    }
}

// A clean-up inside the guard starts from BUS_OK and may fail; after it the
// status is the one from before, also when the clean-up returns early.
TEST(PortSetup, StatusGuardKeepsTheStatusAcrossAFailingCleanUp) {
    for (bus_code code : {BUS_OK, BUS_EOI, BUS_READ_TIMEOUT, BUS_DATA_NOISE}) {
        for (bool early : {false, true}) {
            bus_set_status(code);
            bus_code seen = BUS_EOI;
            [&] {
                const status_guard keep;
                seen = bus_status();
                bus_set_status(BUS_NO_DEVICE);
                if (early) return;
                bus_set_status(BUS_WRITE_TIMEOUT);
            }();
            EXPECT_EQ(seen, BUS_OK) << code;
            EXPECT_EQ(bus_status(), code) << code << (early ? " early" : "");
        }
    }
}

TEST(PortSetup, KeyboardSwitch) {
    SimPc pc;
    keyboard_enable(0);
    EXPECT_FALSE(pc.machine().keyboard_enabled());
    keyboard_enable(2);
    EXPECT_TRUE(pc.machine().keyboard_enabled());
    keyboard_enable(0);
    keyboard_enable(1);
    EXPECT_EQ(pc.machine().keyboard_commands(), (std::vector<uint8_t>{0xAD, 0xAE, 0xAD, 0xAE}));
}

TEST(PortSetup, GatePulsesKeepTheOtherBitsOfPort61) {
    sim::MachineConfig c;
    c.system_control = 0x03;  // gate on, speaker on as the program found it
    SimPc pc(c);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    delay_short(10);
    delay_long(1);
    EXPECT_EQ(pc.machine().system_control(), 0x02);
}

// A PC whose port 0x61 has channel 2's gate already on: bus_init lowers it,
// so that every gate pulse is a rising edge and the waits end.
TEST(PortSetup, ChannelTwosGateFoundOnIsLowered) {
    sim::MachineConfig c;
    c.system_control = 0x01;
    SimPc pc(c);
    EXPECT_TRUE(pc.machine().pit().gate(2));
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    EXPECT_FALSE(pc.machine().pit().gate(2));
    const host::Ticks start = pc.ticks();
    delay_short(100);
    EXPECT_LE(pc.ticks() - start, 112u);
}

// With the gate on, a gate pulse makes no rising edge and starts nothing:
// a delay would wait for ever. So after a failed bus_init (no LPT2 here)
// nothing touches any port, and every operation fails at once.
TEST(PortSetup, AfterAFailedInitNoPortIsTouched) {
    sim::MachineConfig c;
    c.system_control = 0x01;
    SimPc pc(c);
    ASSERT_EQ(bus_init(2, 1), 0);
    const std::uint64_t before = pc.machine().port_accesses();
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {
        {"listen", [] { bus_listen(8); }},
        {"talk", [] { bus_talk(8); }},
        {"listen secondary", [] { bus_listen_secondary(0x6F); }},
        {"talk secondary", [] { bus_talk_secondary(0x6F); }},
        {"unlisten", [] { bus_unlisten(); }},
        {"untalk", [] { bus_untalk(); }},
        {"put", [] { bus_put(1); }},
        {"send", [] { bus_send_byte(1); }},
        {"receive", [] { bus_receive_byte(); }},
        {"open channel",
         [] {
             uint8_t sa = 0;
             bus_open_channel(8, &sa, "$");
         }},
        {"open with a name",
         [] {
             uint8_t sa = 2;
             file_open(2, 8, &sa, "X");
         }},
        {"open without a name",
         [] {
             uint8_t sa = 2;
             file_open(3, 8, &sa, "");
         }},
        {"close", [] { file_close(3); }},
        {"get", [] { file_get(3); }},
        {"read",
         [] {
             uint8_t b[4];
             file_read(3, b, 4);
         }},
        {"write",
         [] {
             const uint8_t b[1] = {1};
             file_write(3, b, 1);
         }},
        {"status",
         [] {
             char text[81];
             read_drive_status(8, text, sizeof text);
         }},
        {"command", [] { send_drive_command(8, "I"); }},
    };
    for (const Case& k : cases) {
        bus_set_status(BUS_OK);
        k.run();
        EXPECT_EQ(bus_status(), BUS_NO_DEVICE) << k.name;
    }
    // The rest reports nothing but must not wait either.
    bus_release();
    bus_abort();
    bus_data(0);
    delay_short(100);
    delay_long(16);
    wait_tick_window(255);
    keyboard_enable(0);
    EXPECT_EQ(open_files, 0);
    EXPECT_EQ(pc.machine().port_accesses(), before);
    EXPECT_TRUE(pc.machine().ports_written().empty());
}

// Delays, measured in ticks from the call to the return.
struct DelayCase {
    const char* name;
    void (*call)(uint8_t);
    uint8_t n;
    host::Ticks at_least, at_most;
};

TEST(Timing, DelaysLastTheirTicks) {
    // Each call spends about 5 accesses (6 ticks) programming the timer and
    // one tick loading the count, then counts down through 0 to the wrap.
    const DelayCase cases[] = {
        {"long 16", delay_long, 16, 4096, 4096 + 12},
        {"long 198", delay_long, 198, 50688, 50688 + 12},
        {"short 100", delay_short, 100, 100, 100 + 12},
        {"short 10", delay_short, 10, 10, 10 + 12},
        {"long 0", delay_long, 0, 1, 12},  // count 0 wraps to 0xFFFF at the first tick
        {"short 0", delay_short, 0, 1, 12},
        // A count whose top byte still reads 0xFA or above after the ticks
        // the set-up takes ends at the first read (0xFA itself has counted
        // down to 0xF9xx by then, and runs to the wrap).
        {"long 0xFC", delay_long, 0xFC, 1, 8},
        {"short 0xFF", delay_short, 0xFF, 1, 8},
    };
    for (const DelayCase& c : cases) {
        SimPc pc;
        const host::Ticks start = pc.ticks();
        c.call(c.n);
        const host::Ticks took = pc.ticks() - start;
        EXPECT_GE(took, c.at_least) << c.name;
        EXPECT_LE(took, c.at_most) << c.name;
    }
}

// With reads further apart than delay_short's 6-tick span at 0xFA and above
// (7 us an access here), a read can miss it; the delay still ends at the
// first read after its count has run out (the low byte is then above the one
// before), not a whole turn of 256 ticks later.
TEST(Timing, ADelayThatMissesItsWindowStillEndsAtOnce) {
    const host::Ticks per_access = 8;  // 7 us is 8.35 ticks
    for (sim::Nanos offset = 0; offset < 8000; offset += 500) {
        sim::MachineConfig c;
        c.io_ns = 7000;
        SimPc pc(c);
        pc.machine().advance(offset);
        for (uint8_t n : {10, 30, 100, 200}) {
            const host::Ticks start = pc.ticks();
            delay_short(n);
            const host::Ticks took = pc.ticks() - start;
            EXPECT_GE(took, n) << offset;
            // Five accesses set the timer up, then at most two reads more.
            EXPECT_LE(took, n + 8 * per_access) << int(n) << " " << offset;
        }
    }
}

// A PC whose port accesses are quicker than a timer tick reads channel 2
// before the gate's rising edge has loaded the new count, and sees the old
// one, here run out and wrapped to 0xFFxx by the delay before. No wait may
// end on such a read.
TEST(Timing, ReadsBeforeTheCountIsLoadedDecideNothing) {
    for (sim::Nanos io_ns : {50u, 100u, 200u, 400u}) {
        sim::MachineConfig c;
        c.io_ns = io_ns;
        SimPc pc(c);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        EXPECT_GE(timeout_count, 2 * 38400 * (1e9 / host::pit_hz) / double(io_ns) - 8) << io_ns;
        const DelayCase cases[] = {
            {"short 20", delay_short, 20, 20, 40},
            {"short 200", delay_short, 200, 200, 220},
            {"long 16", delay_long, 16, 4096, 4116},
        };
        for (const DelayCase& d : cases) {
            delay_long(1);  // leaves channel 2 wrapped, its high byte at 0xFF
            const host::Ticks start = pc.ticks();
            d.call(d.n);
            const host::Ticks took = pc.ticks() - start;
            EXPECT_GE(took, d.at_least) << d.name << " at " << io_ns;
            EXPECT_LE(took, d.at_most) << d.name << " at " << io_ns;
        }
        // A listener that answers 1 ms after CLK is pulled is in time for
        // the 2.15 ms listener-present window.
        sim::ScriptedDeviceOptions late;
        late.start = pc.machine().now() + 1'000'000;
        pc.attach(sim::Script().pull(sim::Line::data), late);
        delay_long(1);
        timeout_count = 100;  // the ready wait that follows need not run its 3.5 s
        bus_send_byte(0x55);
        EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT) << io_ns;  // present, never ready
    }
}

// Ticks until channel 0 next reloads (twice per 65,536-tick period).
host::Ticks ticks_to_reload(SimPc& pc) {
    const host::Ticks now = pc.ticks();
    const host::Ticks rise = pc.machine().pit().next_rising_edge(0, now);
    const host::Ticks left = rise - now;
    return left > 32768 ? left - 32768 : left;
}

TEST(Timing, TickWindowLeavesRoomBeforeTheNextReload) {
    for (uint8_t n : {25, 40, 50, 255}) {
        for (host::Ticks phase = 0; phase < 32768; phase += 1531) {
            SimPc pc;
            pc.machine().advance(sim::Nanos(double(phase) * 1e9 / host::pit_hz));
            wait_tick_window(n);
            EXPECT_GE(ticks_to_reload(pc), host::Ticks(n) * 128) << int(n) << " " << phase;
        }
    }
}

TEST(Timing, TickWindowZeroReturnsAtOnce) {
    SimPc pc;
    pc.machine().advance(20'000'000);
    wait_tick_window(0);
    EXPECT_EQ(pc.machine().port_accesses(), 2u);
}

// Whatever the driver does, it writes only the timer, port 0x61, the
// keyboard controller and its parallel port's data and control registers.
TEST(PortSetup, WritesNoPortOutsideItsOwn) {
    SimPc pc(config_with(0x278));
    ASSERT_EQ(bus_init(1, 1), 0x27A);
    keyboard_enable(0);
    keyboard_enable(1);
    bus_listen(8);  // nobody there
    bus_talk(8);
    uint8_t secondary = 2;
    file_open(2, 8, &secondary, "X");
    char text[81];
    read_drive_status(8, text, sizeof text);
    bus_untalk();
    const std::set<uint16_t> allowed{0x40, 0x42, 0x43, 0x61, 0x64, 0x278, 0x27A};
    for (uint16_t p : pc.machine().ports_written()) {
        EXPECT_TRUE(allowed.count(p)) << std::hex << p;
    }
}

// Without a tested port the driver writes nothing to the address it computed
// (port 2 would be a DMA register): bus operations fail at once.
TEST(PortSetup, WithoutAPortBusOperationsFailAtOnce) {
    SimPc pc;
    ASSERT_EQ(bus_init(3, 1), 0);
    const std::uint64_t before = pc.machine().port_accesses();
    bus_listen(8);
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    bus_receive_byte();
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    char text[81];
    read_drive_status(8, text, sizeof text);
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    EXPECT_STREQ(text, "");
    EXPECT_LT(pc.machine().port_accesses() - before, 2000u);  // only the timer's delays
    for (uint16_t p : pc.machine().ports_written()) {
        EXPECT_TRUE(p == 0x42 || p == 0x43 || p == 0x61) << std::hex << p;
    }
}

}  // namespace
