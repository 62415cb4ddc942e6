// Code uploaded and started through the real bus path (the bus driver on
// the simulated desk, M-W and M-E to the drive's DOS): how it starts, how it
// returns to the DOS, the job queue and ATN from inside, a reset, and what
// happens to code that would need the ROM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive/disk/demo_disk.h"
#include "testkit/asm6502.h"
#include "testkit/memory_commands.h"
#include "testkit/sim_desk.h"

namespace {

using sim::Line;
using test::Asm;
using test::memory_execute;
using test::memory_read;
using test::memory_write;
constexpr uint8_t device = 8;
constexpr sim::Nanos us = 1000, ms = 1'000'000;

// When each line last fell and rose.
struct LineWatch : sim::BusListener {
    explicit LineWatch(sim::Bus& bus) : bus(bus) { bus.attach(this); }
    ~LineWatch() override { bus.detach(this); }
    void lines_changed(sim::Nanos now, std::uint8_t levels, std::uint8_t changed) override {
        for (int line = 0; line < 4; ++line) {
            if (!(changed & (1u << line))) continue;
            if (levels & (1u << line))
                rose[line] = now;
            else
                fell[line] = now;
        }
    }
    sim::Bus& bus;
    sim::Nanos fell[4] = {}, rose[4] = {};
};

std::string status() {
    char text[64];
    read_drive_status(device, text, sizeof text);
    return text;
}

struct Desk {
    Desk() { EXPECT_EQ(bus_init(1, 1), 0x37A); }
    sim::Bus& bus() { return desk.machine().bus(); }
    sim::board::DriveBoard& board() { return desk.desk().dos()->board(); }
    void wait(sim::Nanos ns) {
        desk.machine().advance(ns);
        bus().run_until(desk.machine().now());
    }
    test::SimDesk desk;
};

TEST(CodeRun, StartsAsTheFirmwareStartsIt) {
    Desk d;
    LineWatch lines(d.bus());
    Asm a(0x0500);
    a.lda_imm(0x08).sta(0x1800);        // CLK pulled: started
    a.php().pla().sta(0x0380);          // the status register
    a.tsx().stx(0x0381);                // the stack pointer
    a.lda(0x1800).sta(0x0382);          // the port as it was, CLK set by us
    a.lda_imm(0x00).sta(0x1800).rts();  // lines released, back to the DOS
    ASSERT_EQ(memory_write(device, 0x0500, a.bytes()), BUS_OK);
    ASSERT_EQ(memory_execute(device, 0x0500), BUS_OK);
    const sim::Nanos unlisten = lines.rose[int(Line::atn)];
    d.wait(5 * ms);
    // 1.42 ms after UNLISTEN let go of ATN (and the 6 cycles of LDA, STA).
    EXPECT_NEAR(double(lines.fell[int(Line::clk)] - unlisten) / 1e6, 1.426, 0.01);
    // The DOS answers again, with OK (M-E reset the message before the code).
    EXPECT_EQ(status(), "00, OK,00,00");
    const auto saved = memory_read(device, 0x0380, 3);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0] & 0x0C, 0x00);  // I and D clear
    EXPECT_EQ(saved[1], 0x43);
    // CLK out and low; DATA low too: the driver leaves the bus holding it.
    EXPECT_EQ(saved[2], 0x0D);
}

// The return path does not release the lines: CLK stays pulled until the
// PC's next ATN, whose service lets go of it.
TEST(CodeRun, ReturnLeavesTheLinesAsTheCodeLeftThem) {
    Desk d;
    Asm a(0x0500);
    a.lda_imm(0x08).sta(0x1800).rts();
    ASSERT_EQ(memory_write(device, 0x0500, a.bytes()), BUS_OK);
    ASSERT_EQ(memory_execute(device, 0x0500), BUS_OK);
    d.wait(5 * ms);
    EXPECT_FALSE(d.bus().high(Line::clk));
    d.wait(100 * ms);
    EXPECT_FALSE(d.bus().high(Line::clk));
    EXPECT_FALSE(d.board().running());
    // bus_talk pulls CLK itself; once the status has come, CLK is free.
    EXPECT_EQ(status(), "00, OK,00,00");
    EXPECT_TRUE(d.bus().high(Line::clk));
    // A directory listing works as before.
    ASSERT_EQ(test::open_channel(device, 0, "$"), BUS_OK);
    const auto listing = test::read_channel(device, 0x60);
    EXPECT_EQ(listing.status, BUS_EOI);
    EXPECT_GT(listing.bytes.size(), 100u);
}

// Code that reads a sector through the job queue and returns: the buffer
// holds the sector, read back with M-R.
TEST(CodeRun, CodeReadsASectorThroughTheJobQueue) {
    Desk d;
    Asm a(0x0500);
    a.lda_imm(18).sta(0x06).lda_imm(0).sta(0x07);
    a.lda_imm(0xB0).sta(0x00);  // seek: the ID into $12/$13
    a.label("seek").lda(0x00).bmi("seek");
    a.lda_imm(18).sta(0x06).lda_imm(1).sta(0x07);
    a.lda_imm(0x80).sta(0x00);  // read 18/1 into $0300
    a.label("read").lda(0x00).bmi("read");
    a.sta(0x90).rts();  // $86-$98 are free for code that returns
    ASSERT_EQ(memory_write(device, 0x0500, a.bytes()), BUS_OK);
    ASSERT_EQ(memory_execute(device, 0x0500), BUS_OK);
    d.wait(3'000 * ms);
    EXPECT_FALSE(d.board().running());
    EXPECT_EQ(memory_read(device, 0x0090, 1), std::vector<uint8_t>{0x01});
    const sim::D64Image disk = sim::make_demo_disk();
    const auto want = disk.sector(18, 1);
    std::vector<uint8_t> got = memory_read(device, 0x0300, 128);
    const auto rest = memory_read(device, 0x0380, 128);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, std::vector<uint8_t>(want.begin(), want.end()));
}

// Code that writes a sector through the job queue (the write, then its
// verify) and returns: the DOS's disk holds the block, which U1 reads back;
// with the tab covered the job gives $08 and the disk keeps its block.
TEST(CodeRun, CodeWritesASectorThroughTheJobQueue) {
    for (bool covered : {false, true}) {
        sim::SimOptions options;
        options.write_protect = covered;
        test::SimDesk desk(options);
        EXPECT_EQ(bus_init(1, 1), 0x37A);
        Asm a(0x0500);
        a.ldx_imm(0).label("fill").txa().eor_imm(0x5A).sta_x(0x0300).inx().bne("fill");
        a.lda_imm(18).sta(0x06).lda_imm(0).sta(0x07);
        a.lda_imm(0xB0).sta(0x00);  // seek: the ID into $12/$13
        a.label("seek").lda(0x00).bmi("seek");
        a.lda_imm(1).sta(0x06).lda_imm(5).sta(0x07);
        a.lda_imm(0x90).sta(0x00);  // write $0300 to 1/5
        a.label("write").lda(0x00).bmi("write");
        a.sta(0x90).rts();
        ASSERT_EQ(memory_write(device, 0x0500, a.bytes()), BUS_OK);
        ASSERT_EQ(memory_execute(device, 0x0500), BUS_OK);
        desk.machine().advance(4'000 * ms);
        desk.machine().bus().run_until(desk.machine().now());
        EXPECT_FALSE(desk.desk().dos()->board().running());
        EXPECT_EQ(memory_read(device, 0x0090, 1),
                  std::vector<uint8_t>{uint8_t(covered ? 0x08 : 0x01)});
        const auto on_disk = desk.desk().dos()->image().sector(1, 5);
        std::vector<uint8_t> want(256);
        for (int i = 0; i < 256; ++i) want[std::size_t(i)] = uint8_t(i ^ 0x5A);
        const sim::D64Image demo = sim::make_demo_disk();
        if (covered) want.assign(demo.sector(1, 5).begin(), demo.sector(1, 5).end());
        EXPECT_EQ(std::vector<uint8_t>(on_disk.begin(), on_disk.end()), want) << covered;
        // Read back through the DOS into a "#" buffer.
        uint8_t command = 15, buffer = 5;
        file_open(15, device, &command, "");
        file_open(5, device, &buffer, "#");
        const char* u1 = "U1 5 0 1 5";
        file_write(15, reinterpret_cast<const uint8_t*>(u1), uint16_t(std::strlen(u1)));
        const char* bp = "B-P 5 0";
        file_write(15, reinterpret_cast<const uint8_t*>(bp), uint16_t(std::strlen(bp)));
        uint8_t got[4] = {};
        EXPECT_EQ(file_read(5, got, 4), 4);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 4),
                  std::vector<uint8_t>(want.begin(), want.begin() + 4));
        file_close(5);
        file_close(15);
    }
}

// The DOS's buffers are the code's memory: a "#" channel's buffer holds the
// block U1 read into it when code starts, and gives what the code wrote
// there once it has returned.
TEST(CodeRun, TheDosBuffersAreTheCodesMemory) {
    Desk d;
    uint8_t command = 15, buffer = 5;
    file_open(15, device, &command, "");
    file_open(5, device, &buffer, "#");  // buffer 3: $0600
    const char* u1 = "U1 5 0 18 1";
    file_write(15, reinterpret_cast<const uint8_t*>(u1), uint16_t(std::strlen(u1)));
    ASSERT_EQ(bus_status(), BUS_OK);
    Asm a(0x0500);
    a.lda(0x0602).sta(0x90);                       // a byte of the block, to $90
    a.lda_imm('K').sta(0x0610).sta(0x0611).rts();  // and into the buffer
    ASSERT_EQ(memory_write(device, 0x0500, a.bytes()), BUS_OK);
    ASSERT_EQ(memory_execute(device, 0x0500), BUS_OK);
    d.wait(5 * ms);
    const sim::D64Image disk = sim::make_demo_disk();
    EXPECT_EQ(memory_read(device, 0x0090, 1), std::vector<uint8_t>{disk.sector(18, 1)[2]});
    const char* bp = "B-P 5 16";
    file_write(15, reinterpret_cast<const uint8_t*>(bp), uint16_t(std::strlen(bp)));
    uint8_t got[2] = {};
    EXPECT_EQ(file_read(5, got, 2), 2);
    EXPECT_EQ(got[0], 'K');
    EXPECT_EQ(got[1], 'K');
    file_close(5);
    file_close(15);
}

// ATN while code runs with interrupts on: the interrupt sets $7C; code that
// returns on it hands ATN to the DOS, which then serves the PC's command.
TEST(CodeRun, AtnDuringCodeIsServedOnceTheCodeReturns) {
    Desk d;
    Asm a(0x0500);
    a.label("l").lda(0x7C).beq("l").rts();
    ASSERT_EQ(memory_write(device, 0x0500, a.bytes()), BUS_OK);
    ASSERT_EQ(memory_execute(device, 0x0500), BUS_OK);
    d.wait(5 * ms);
    EXPECT_TRUE(d.board().running());
    EXPECT_EQ(status(), "00, OK,00,00");
    EXPECT_FALSE(d.board().running());
}

// JMP ($FFFC): the ROM's reset; RAM cleared, the power-on message.
TEST(CodeRun, TheResetVectorRestartsTheDrive) {
    Desk d;
    Asm a(0x0500);
    a.jmp_ind(0xFFFC);
    ASSERT_EQ(memory_write(device, 0x0500, a.bytes()), BUS_OK);
    ASSERT_EQ(memory_execute(device, 0x0500), BUS_OK);
    d.wait(1'200 * ms);
    EXPECT_EQ(status(), "73,CBM DOS V2.6 1541,00,00");
    EXPECT_EQ(memory_read(device, 0x0500, 3), (std::vector<uint8_t>{0, 0, 0}));
}

// Code that would need the ROM stops the simulated drive, with a message
// naming where it went; the drive answers nothing until RESET.
TEST(CodeRun, AJumpIntoTheRomStopsTheDriveAndSaysWhere) {
    Desk d;
    Asm a(0x0500);
    a.lda_imm(0x00).jsr_abs(0xE853);
    ASSERT_EQ(memory_write(device, 0x0500, a.bytes()), BUS_OK);
    testing::internal::CaptureStderr();
    ASSERT_EQ(memory_execute(device, 0x0500), BUS_OK);
    d.wait(5 * ms);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("$E853"), std::string::npos) << said;
    EXPECT_NE(said.find("ROM"), std::string::npos) << said;
    EXPECT_NE(d.board().stop_reason().find("$0502"), std::string::npos);
    char text[64];
    read_drive_status(device, text, sizeof text);
    EXPECT_TRUE(bus_failed(bus_status()));
}

}  // namespace
