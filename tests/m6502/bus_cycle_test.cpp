// What the bus sees, cycle by cycle: the board's VIAs depend on each access
// coming in its own cycle, dummy accesses included (a dummy read of a VIA
// register clears its flags as a real one does). Each case is one
// instruction from a small fixture, with every access it should make, as
// the NMOS chip makes them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "drive/m6502/cpu6502.h"
#include "tests/m6502/memory_bus.h"

namespace {

using namespace sim::m6502;
using m6502_test::Access;
using m6502_test::LoggingMemory;

Access r(std::uint16_t address, std::uint8_t value) {
    return {0, false, address, value};
}
Access w(std::uint16_t address, std::uint8_t value) {
    return {0, true, address, value};
}

struct Case {
    const char* name;
    std::vector<std::uint8_t> code;  // at $0200
    std::uint8_t x, y;
    std::vector<Access> accesses;  // one a cycle, from the opcode fetch on
};

// Memory: $1200-$13FF hold their address's low byte + $A0, the zero-page
// pointer at $80 is $12F0, the stack page holds $50-$5F, and $12FF, $1200
// and $1300 differ so that a JMP pointer split by the page shows which
// bytes it read.
void fill(LoggingMemory& m) {
    for (int i = 0x1200; i < 0x1400; ++i) m.bytes[i] = std::uint8_t(i + 0xA0);
    for (int i = 0x100; i < 0x200; ++i) m.bytes[i] = std::uint8_t(0x50 + (i & 0x0F));
    m.put_word(0x0080, 0x12F0);
    m.put(0x12FF, {0x34});
    m.put(0x1200, {0x56});
    m.put(0x1300, {0x78});
}

TEST(BusCycles, EachAccessInItsCycle) {
    const Case cases[] = {
        {"LDA abs,X within the page",
         {0xBD, 0xF0, 0x12},
         0x01,
         0,
         {r(0x0200, 0xBD), r(0x0201, 0xF0), r(0x0202, 0x12), r(0x12F1, 0x91)}},
        {"LDA abs,X reads the unfixed address first when it crosses",
         {0xBD, 0xF0, 0x12},
         0x20,
         0,
         {r(0x0200, 0xBD), r(0x0201, 0xF0), r(0x0202, 0x12), r(0x1210, 0xB0), r(0x1310, 0xB0)}},
        {"STA abs,X always reads before it writes",
         {0x9D, 0xF0, 0x12},
         0x01,
         0,
         {r(0x0200, 0x9D), r(0x0201, 0xF0), r(0x0202, 0x12), r(0x12F1, 0x91), w(0x12F1, 0x33)}},
        {"INC abs writes the old value, then the new",
         {0xEE, 0xF0, 0x12},
         0,
         0,
         {r(0x0200, 0xEE), r(0x0201, 0xF0), r(0x0202, 0x12), r(0x12F0, 0x90), w(0x12F0, 0x90),
          w(0x12F0, 0x91)}},
        {"LDA zp,X reads the unindexed address, and wraps in page zero",
         {0xB5, 0x80},
         0x90,
         0,
         {r(0x0200, 0xB5), r(0x0201, 0x80), r(0x0080, 0xF0), r(0x0010, 0x00)}},
        {"STA (zp),Y",
         {0x91, 0x80},
         0,
         0x01,
         {r(0x0200, 0x91), r(0x0201, 0x80), r(0x0080, 0xF0), r(0x0081, 0x12), r(0x12F1, 0x91),
          w(0x12F1, 0x33)}},
        {"LDA (zp,X)",
         {0xA1, 0x70},
         0x10,
         0,
         {r(0x0200, 0xA1), r(0x0201, 0x70), r(0x0070, 0x00), r(0x0080, 0xF0), r(0x0081, 0x12),
          r(0x12F0, 0x90)}},
        {"NOP reads the next byte", {0xEA, 0x60}, 0, 0, {r(0x0200, 0xEA), r(0x0201, 0x60)}},
        {"JSR pushes the address of its last byte before fetching it",
         {0x20, 0x34, 0x12},
         0,
         0,
         {r(0x0200, 0x20), r(0x0201, 0x34), r(0x01F0, 0x50), w(0x01F0, 0x02), w(0x01EF, 0x02),
          r(0x0202, 0x12)}},
        {"PLA reads the stack before pulling",
         {0x68, 0xEA},
         0,
         0,
         {r(0x0200, 0x68), r(0x0201, 0xEA), r(0x01F0, 0x50), r(0x01F1, 0x51)}},
        {"JMP indirect takes the pointer's high byte from the same page",
         {0x6C, 0xFF, 0x12},
         0,
         0,
         {r(0x0200, 0x6C), r(0x0201, 0xFF), r(0x0202, 0x12), r(0x12FF, 0x34), r(0x1200, 0x56)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cpu cpu;
        LoggingMemory memory(cpu);
        fill(memory);
        std::uint16_t at = 0x0200;
        for (std::uint8_t b : c.code) memory.bytes[at++] = b;
        cpu.pc = 0x0200;
        cpu.a = 0x33;
        cpu.x = c.x;
        cpu.y = c.y;
        cpu.s = 0xF0;
        cpu.cycles = 100;

        const int cycles = step(cpu, memory);

        std::vector<Access> expected = c.accesses;
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i].cycle = 100 + i;
        EXPECT_EQ(memory.log, expected);
        EXPECT_EQ(cycles, int(expected.size()));
    }
}

TEST(BusCycles, JmpIndirectAtAPageEndJumpsThroughTheSamePage) {
    Cpu cpu;
    LoggingMemory memory(cpu);
    fill(memory);
    memory.put(0x0200, {0x6C, 0xFF, 0x12});
    cpu.pc = 0x0200;
    EXPECT_EQ(step(cpu, memory), 5);
    EXPECT_EQ(cpu.pc, 0x5634);
}

TEST(BusCycles, RtsAndRtiReturnWhereTheyShould) {
    Cpu cpu;
    LoggingMemory memory(cpu);
    // RTS at $0200 to $1235 (the stack holds $1234); RTI there returns to
    // $0300 with P = $C3 from the stack.
    memory.put(0x0200, {0x60});
    memory.put(0x1235, {0x40});
    memory.put(0x01F1, {0x34, 0x12, 0xFF, 0x00, 0x03});
    cpu.pc = 0x0200;
    cpu.s = 0xF0;
    EXPECT_EQ(step(cpu, memory), 6);
    EXPECT_EQ(cpu.pc, 0x1235);
    EXPECT_EQ(memory.log.back().address, 0x1234) << "the last cycle reads the JSR's last byte";
    EXPECT_EQ(step(cpu, memory), 6);
    EXPECT_EQ(cpu.pc, 0x0300);
    EXPECT_EQ(cpu.p, 0xEF) << "B is not a flag of P; U always reads 1";
    EXPECT_EQ(cpu.s, 0xF5);
}

}  // namespace
