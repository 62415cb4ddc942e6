// The Linux port layer: what reaches the machine's registers, what the 8254
// model and the other served ports answer, and the BIOS table.
#include "platform/linux/real_pc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/linux/fake_registers.h"

namespace {

constexpr std::uint16_t base = 0xD100;  // a PCIe card's port
const realpc::LptTable table{0x378, base, 0, 0x278};

struct RealPcTest : ::testing::Test {
    fake::Registers registers;
    fake::Clock clock;
    // No pacing: the test sets every tick itself.
    realpc::RealPc pc{registers, clock, base, table, 0};

    void advance_ticks(std::uint64_t ticks) {
        // A whole number of ticks from the start, as the model sees them.
        const std::uint64_t from_start = elapsed_ticks + ticks;
        elapsed_ticks = from_start;
        clock.ns = start_ns + (from_start * 1'000'000'000 + host::pit_hz - 1) / host::pit_hz;
    }
    std::uint64_t start_ns = clock.ns;
    std::uint64_t elapsed_ticks = 0;
};

TEST_F(RealPcTest, OnlyTheCablePortsRegistersReachTheMachine) {
    for (std::uint16_t port : {base, std::uint16_t(base + 1), std::uint16_t(base + 2)}) {
        pc.out(port, 0x5A);
        EXPECT_EQ(pc.in(port), 0x5A) << std::hex << port;
    }
    // The timer, port 0x61, the keyboard controller, the other LPTs, the
    // register after the control register, and ports of other hardware.
    for (std::uint16_t port : {0x40, 0x41, 0x42, 0x43, 0x61, 0x64, 0x60, 0x20, 0x21, 0x80, 0x378,
                               0x37A, 0x278, 0x3F8, base - 1, base + 3, 0xFFFF, 0x0000}) {
        pc.out(port, 0xAD);
        pc.in(port);
    }
    const auto touched = registers.ports_touched();
    EXPECT_EQ(touched.size(), 6u);
    for (std::uint16_t port : touched) {
        EXPECT_TRUE(port >= base && port <= base + 2) << std::hex << port;
    }
}

TEST_F(RealPcTest, PortsWithNothingOfOursReadFF) {
    for (std::uint16_t port : {0x60, 0x64, 0x378, 0x3F8, base + 3}) {
        EXPECT_EQ(pc.in(port), 0xFF) << std::hex << port;
    }
}

TEST_F(RealPcTest, KeyboardCommandsAreTakenAndKept) {
    pc.out(0x64, 0xAD);
    pc.out(0x64, 0xAE);
    EXPECT_EQ(pc.board().keyboard_commands(), (std::vector<std::uint8_t>{0xAD, 0xAE}));
    EXPECT_TRUE(pc.board().keyboard_enabled());
    EXPECT_TRUE(registers.accesses.empty());
}

TEST_F(RealPcTest, BiosTableComesFromTheKernelsList) {
    EXPECT_EQ(pc.bios_word(0x08), 0x378);
    EXPECT_EQ(pc.bios_word(0x0A), base);
    EXPECT_EQ(pc.bios_word(0x0C), 0);
    EXPECT_EQ(pc.bios_word(0x0E), 0x278);
    for (std::uint16_t offset : {0x00, 0x06, 0x09, 0x10, 0x17, 0xFFFE}) {
        EXPECT_EQ(pc.bios_word(offset), 0) << offset;
    }
}

// Bits 4 and 5 of port 0x61 are the board's inputs (refresh, channel 2's
// output): the rest read back.
TEST_F(RealPcTest, SystemControlPortReadsBackAndGatesChannel2) {
    EXPECT_EQ(pc.in(0x61) & 0xCF, 0x00);
    // Channel 2, high byte only, mode 1: a one-shot of 16 * 256 ticks.
    pc.out(0x43, 0xA2);
    pc.out(0x42, 16);
    advance_ticks(100);
    pc.out(0x61, 0x03);
    EXPECT_EQ(pc.in(0x61) & 0xCF, 0x03);
    pc.out(0x61, 0x02);
    EXPECT_EQ(pc.board().system_control(), 0x02);
    // The count is loaded at the clock edge after the gate's rise.
    advance_ticks(1 + 256);
    EXPECT_EQ(pc.in(0x42), 15);
    advance_ticks(15 * 256);
    EXPECT_EQ(pc.in(0x42), 0x00);
    advance_ticks(1);
    EXPECT_EQ(pc.in(0x42), 0xFF) << "wrapped past 0";
}

TEST_F(RealPcTest, Channel0RunsAsTheBiosLeftIt) {
    // Mode 3 with count 65,536: two counts a tick, low byte then high byte.
    pc.in(0x40);
    const std::uint8_t high_at_start = pc.in(0x40);
    advance_ticks(0x1000);
    pc.in(0x40);
    const std::uint8_t high_later = pc.in(0x40);
    EXPECT_EQ(std::uint8_t(high_at_start - high_later), 0x20);
}

// The served ports take as long as an ISA access: a one-shot's gate pulse
// is followed by the clock edge that loads it before the count is read.
TEST(RealPcPacing, ServedAccessesComeAnIsaCycleApart) {
    fake::Registers registers;
    fake::Clock clock;
    clock.step_ns = 7;
    realpc::RealPc pc(registers, clock, base, table);
    std::uint64_t before = clock.ns;
    pc.out(0x43, 0xA2);
    pc.out(0x42, 16);
    pc.in(0x61);
    pc.out(0x61, 0x01);
    pc.out(0x61, 0x00);
    pc.out(0x64, 0xAE);
    EXPECT_GE(clock.ns - before, 5 * realpc::isa_access_ns);
    EXPECT_EQ(pc.in(0x42), 15) << "the count was loaded before this read";

    // The cable's registers are the hardware's own: not paced, not timed.
    const unsigned readings = clock.readings;
    pc.in(base + 2);
    pc.out(base + 2, 0xC4);
    EXPECT_EQ(clock.readings, readings);
}

}  // namespace
