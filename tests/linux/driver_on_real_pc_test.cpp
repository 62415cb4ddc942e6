// The driver as kestrel runs it: on the Linux port layer, timed by the 8254
// model on the real monotonic clock, with a fake register set standing in
// for a parallel port that has no drive on it.
#include <gtest/gtest.h>

#include <chrono>

#include "busdriver/bus.h"
#include "platform/linux/linux_platform.h"
#include "tests/linux/fake_registers.h"

namespace {

constexpr std::uint16_t base = 0x3BC;
const realpc::LptTable table{0x378, base, 0, 0};

TEST(DriverOnRealPc, FindsThePortAndTouchesNothingButItsRegisters) {
    fake::Registers registers;
    realpc::RealPc pc(registers, realpc::monotonic_clock(), base, table);
    realpc::install_pc(&pc);

    ASSERT_EQ(bus_init(2, 1), base + 2);
    EXPECT_EQ(registers.latches[base + 2], 0xC4);
    EXPECT_EQ(registers.latches[base], 0x00);
    EXPECT_EQ(pc.board().system_control() & 1, 0);
    const std::uint32_t count = bus_timeout();
    EXPECT_GE(count, 2u);
    EXPECT_EQ(count % 2, 0u);

    // No drive answers: the byte under ATN finds no listener, within the
    // driver's short window, and the program goes on.
    bus_listen(8);
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    keyboard_enable(0);
    keyboard_enable(1);
    EXPECT_EQ(pc.board().keyboard_commands().size(), 2u);

    for (std::uint16_t port : registers.ports_touched()) {
        EXPECT_TRUE(port == base || port == base + 2) << std::hex << port;
    }
    realpc::install_pc(nullptr);
}

TEST(DriverOnRealPc, DelayLongFollowsTheRealClock) {
    fake::Registers registers;
    realpc::RealPc pc(registers, realpc::monotonic_clock(), base, table);
    realpc::install_pc(&pc);
    // 16 * 256 ticks are 3.43 ms; a loaded machine may stretch a wait, but
    // it can never end early. Each one-shot starts anew from the last one's
    // wrapped count, which must not end the next wait.
    for (int run = 0; run < 5; run++) {
        const auto start = std::chrono::steady_clock::now();
        delay_long(16);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::microseconds(3432)) << "run " << run;
    }
    realpc::install_pc(nullptr);
}

}  // namespace
