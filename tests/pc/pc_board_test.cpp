// The PC's main board at given ticks, as the simulated PC and kestrel's real
// PC both serve it: which ports are its own, port 0x61's inputs and channel
// 2's gate, the keyboard controller's commands, the BIOS table.
#include "platform/pc/pc_board.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

const LptTable lpt{0x378, 0xD100, 0, 0x278};

TEST(PcBoard, ServesTheTimerPort61AndTheKeyboardControllerOnly) {
    for (unsigned port = 0; port < 0x10000; port++) {
        const bool own = (port >= 0x40 && port <= 0x43) || port == 0x61 || port == 0x64;
        ASSERT_EQ(PcBoard::serves(std::uint16_t(port)), own) << std::hex << port;
    }
    PcBoard board(lpt, 0);
    EXPECT_EQ(board.read(0x64, 0), 0xFF) << "no keyboard controller status";
}

// Bit 4 toggles every 18 ticks (the refresh), bit 5 is channel 2's OUT,
// neither is set by a write; bit 0 is channel 2's gate.
TEST(PcBoard, Port61InputsAndChannel2Gate) {
    PcBoard board(lpt, 0x33);
    EXPECT_EQ(board.system_control(), 0x03) << "the inputs are no latch bits";
    EXPECT_TRUE(board.pit().gate(2));
    board.write(0x61, 0x30, 1);
    EXPECT_EQ(board.system_control(), 0x00);
    EXPECT_FALSE(board.pit().gate(2));
    EXPECT_EQ(board.read(0x61, 17) & 0x10, 0);
    EXPECT_EQ(board.read(0x61, 18) & 0x10, 0x10);
    EXPECT_EQ(board.read(0x61, 36) & 0x10, 0);
    // Channel 2, mode 0, count 100, gate on at tick 100: OUT rises when the
    // count runs out, 100 edges after the one that loads it.
    board.write(0x43, 0xB0, 40);
    board.write(0x42, 100, 40);
    board.write(0x42, 0, 40);
    board.write(0x61, 0x03, 40);
    EXPECT_EQ(board.read(0x61, 140), 0x03 | 0x10 * ((140 / 18) & 1));
    EXPECT_EQ(board.read(0x61, 141) & 0x2F, 0x23);
}

TEST(PcBoard, KeyboardCommandsAreRecordedInOrder) {
    PcBoard board(lpt, 0);
    EXPECT_TRUE(board.keyboard_enabled());
    for (std::uint8_t command : {0xAD, 0x60, 0xAE, 0xAD}) board.write(0x64, command, 0);
    EXPECT_EQ(board.keyboard_commands(), (std::vector<std::uint8_t>{0xAD, 0x60, 0xAE, 0xAD}));
    EXPECT_FALSE(board.keyboard_enabled());
    board.write(0x64, 0xAE, 0);
    EXPECT_TRUE(board.keyboard_enabled());
}

TEST(PcBoard, BiosDataAreaHoldsTheLptTableAndTheTickCount) {
    const PcBoard board(lpt, 0);
    struct Case {
        std::uint16_t offset, word;
    };
    // One interrupt a channel-0 period of 65,536 ticks.
    const Ticks now = 0x0003'1234'ABCDull;  // 0x3'1234 interrupts
    for (Case c : {Case{0x08, 0x378}, Case{0x0A, 0xD100}, Case{0x0C, 0}, Case{0x0E, 0x278},
                   Case{0x6C, 0x1234}, Case{0x6E, 0x0003}, Case{0x00, 0}, Case{0x06, 0},
                   Case{0x09, 0}, Case{0x10, 0}, Case{0x6D, 0}, Case{0xFFFE, 0}}) {
        EXPECT_EQ(board.bios_word(c.offset, now), c.word) << std::hex << c.offset;
    }
    EXPECT_EQ(board.bios_word(0x6C, 0xFFFF), 0) << "a whole interrupt period first";
    EXPECT_EQ(board.bios_word(0x6C, 0x10000), 1);
}

}  // namespace
}  // namespace host
