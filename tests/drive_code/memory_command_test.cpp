// M-W, M-R and M-E on the DOS, and the one memory behind them: the RAM the
// DOS keeps its buffers and its command buffer in is the RAM code runs in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/disk/d64_writer.h"
#include "testkit/cbmdos_harness.h"

namespace {

using kestrel_test::DosHarness;

std::string memory_write(std::uint16_t address, const std::vector<std::uint8_t>& data,
                         int count = -1) {
    std::string cmd = "M-W";
    cmd += char(address & 0xFF);
    cmd += char(address >> 8);
    cmd += char(count < 0 ? int(data.size()) : count);
    cmd.append(data.begin(), data.end());
    return cmd;
}

// Drive memory as M-R reads it.
std::vector<std::uint8_t> ram(const DosHarness& h, std::uint16_t at, std::size_t n) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(h.dos.memory(std::uint16_t(at + i), h.now));
    return bytes;
}

// Measured: at most 35 data bytes (a 41-byte command); from 42 bytes on
// nothing is written and the message is 32 (a 42nd byte of CR aside).
TEST(MemoryWrite, LengthLimitsAsMeasured) {
    struct Case {
        std::size_t bytes;
        bool cr;
        bool written;
        const char* status;
    };
    const Case cases[] = {
        {35, false, true, "00, OK,00,00\r"},
        {35, true, true, "00, OK,00,00\r"},
        {36, false, false, "32,SYNTAX ERROR,00,00\r"},
        {36, true, false, "32,SYNTAX ERROR,00,00\r"},
    };
    for (const Case& c : cases) {
        DosHarness h(sim::D64Writer("MEMORY", "MW").image());
        std::vector<std::uint8_t> data(c.bytes);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(0x40 + i);
        std::string cmd = memory_write(0x0500, data);
        if (c.cr) cmd += '\r';
        h.command(cmd);
        EXPECT_EQ(h.status(), c.status) << c.bytes << c.cr;
        EXPECT_EQ(ram(h, 0x0500, c.bytes) == data, c.written) << c.bytes << c.cr;
    }
}

// n = 0 writes one byte; an n beyond the bytes sent writes what is left in
// the command buffer from before.
TEST(MemoryWrite, CountsTakeTheCommandBufferAsItIs) {
    DosHarness h(sim::D64Writer("MEMORY", "MW").image());
    h.command(memory_write(0x0500, {1, 2, 3, 4, 5, 6}));
    h.command(memory_write(0x0600, {0xAA}, 0));
    EXPECT_EQ(ram(h, 0x0600, 2), (std::vector<std::uint8_t>{0xAA, 0x00}));
    // "M-W" $0700 4, one byte sent: bytes 2-4 are the older command's 2, 3, 4.
    h.command(memory_write(0x0700, {0xBB}, 4));
    EXPECT_EQ(ram(h, 0x0700, 4), (std::vector<std::uint8_t>{0xBB, 2, 3, 4}));
}

// A "#" channel's buffer is RAM: what M-W puts there the channel gives, and
// what a block read puts there M-R gives.
TEST(MemoryWrite, TheBuffersAreTheSameMemory) {
    sim::D64Writer w("MEMORY", "MW");
    auto d = w.image().sector(3, 4);
    for (int i = 0; i < 256; ++i) d[std::size_t(i)] = std::uint8_t(255 - i);
    DosHarness h(w.image());
    h.open(5, "#");  // buffer 3: $0600
    h.command(memory_write(0x0610, {'H', 'I'}));
    h.command("B-P 5 16");
    EXPECT_EQ(h.read(5, 2).bytes, (std::vector<std::uint8_t>{'H', 'I'}));
    h.command("U1 5 0 3 4");
    EXPECT_EQ(ram(h, 0x0600, 256), std::vector<std::uint8_t>(d.begin(), d.end()));
    // The BAM the DOS read stays in $0700, its ID in $12/$13 for the jobs.
    EXPECT_EQ(ram(h, 0x0790, 6), (std::vector<std::uint8_t>{'M', 'E', 'M', 'O', 'R', 'Y'}));
    EXPECT_EQ(ram(h, 0x0012, 2), (std::vector<std::uint8_t>{'M', 'W'}));
}

// The DOS hands out buffers from the top: "#" gets $0600 (the BAM takes
// $0700), a second "#" $0500, then "$" $0400.
TEST(MemoryWrite, BuffersAreHandedOutDownwards) {
    DosHarness h(sim::D64Writer("MEMORY", "MW").image());
    h.open(2, "#");
    h.open(3, "#");
    EXPECT_EQ(h.read(2, 1).bytes, std::vector<std::uint8_t>{3});
    EXPECT_EQ(h.read(3, 1).bytes, std::vector<std::uint8_t>{2});
    h.open(4, "$");
    // The listing's channel holds buffer 1: a "#" for buffer 1 is refused.
    h.open(5, "#1");
    EXPECT_EQ(h.status(), "70,NO CHANNEL,00,00\r");
    h.open(6, "#0");
    EXPECT_EQ(h.read(6, 1).bytes, std::vector<std::uint8_t>{0});
}

TEST(MemoryExecute, AsksTheEngineToRunTheCodeWithTheMessageOk) {
    DosHarness h(sim::D64Writer("MEMORY", "MW").image());
    h.command("X");  // an error first: M-E clears it
    h.dos.secondary(0x6F, true, h.now);
    for (char c : std::string("M-E\x34\x05\x99", 6)) h.dos.receive(std::uint8_t(c), false, h.now);
    h.dos.receive(0x0D, true, h.now);
    const sim::IdleResult r = h.dos.idle(h.now);
    EXPECT_TRUE(r.run_code);
    EXPECT_EQ(r.code_address, 0x0534);
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
}

// M-R reads any address: RAM, ROM space with the DOS's documented bytes.
TEST(MemoryRead, TheRomIsKnownByItsDocumentedBytes) {
    DosHarness h(sim::D64Writer("MEMORY", "MW").image());
    auto read = [&](std::uint16_t at, std::uint8_t n) {
        h.command(std::string("M-R") + char(at & 0xFF) + char(at >> 8) + char(n));
        auto bytes = h.read(15).bytes;
        bytes.pop_back();  // the CR
        return bytes;
    };
    EXPECT_EQ(read(0xC000, 1), std::vector<std::uint8_t>{0x97});
    const auto name = read(0xE5B6, 18);
    EXPECT_EQ(name.front(), 0x73);
    EXPECT_EQ(std::string(name.begin() + 2, name.end() - 1), "BM DOS V2.6 154");
    EXPECT_EQ(name[1], 0xC3);
    EXPECT_EQ(name.back(), 0xB1);
}

}  // namespace
