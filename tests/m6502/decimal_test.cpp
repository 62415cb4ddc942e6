// Decimal ADC and SBC: the functional test checks A and C only. These are
// the NMOS chip's N, V and Z as its published decimal-mode behaviour gives
// them (after ADC: Z of the binary sum, N and V between the two digit
// adjustments; after SBC: all three of the binary difference), invalid BCD
// digits included.
#include <gtest/gtest.h>

#include "drive/m6502/cpu6502.h"
#include "tests/m6502/memory_bus.h"

namespace {

using namespace sim::m6502;
using m6502_test::FlatMemory;

struct Case {
    std::uint8_t opcode;  // ADC # or SBC #
    std::uint8_t a, operand;
    bool carry_in;
    std::uint8_t result;
    const char* nvzc;  // expected flags, e.g. "1001"
};

constexpr std::uint8_t ADC = 0x69, SBC = 0xE9;

TEST(DecimalMode, NmosFlagsAndResults) {
    const Case cases[] = {
        {ADC, 0x00, 0x00, false, 0x00, "0010"},
        {ADC, 0x79, 0x00, true, 0x80, "1100"},
        {ADC, 0x24, 0x56, false, 0x80, "1100"},
        {ADC, 0x93, 0x82, false, 0x75, "0101"},
        {ADC, 0x89, 0x76, false, 0x65, "0001"},
        {ADC, 0x89, 0x76, true, 0x66, "0011"},   // Z of the binary sum $100
        {ADC, 0x99, 0x01, false, 0x00, "1001"},  // A is 0, Z is not: binary $9A
        {ADC, 0x80, 0xF0, false, 0xD0, "0101"},
        {ADC, 0x80, 0xFA, false, 0xE0, "1001"},
        {ADC, 0x2F, 0x4F, false, 0x74, "0000"},
        {ADC, 0x6F, 0x00, true, 0x76, "0000"},
        {SBC, 0x00, 0x00, false, 0x99, "1000"},
        {SBC, 0x00, 0x00, true, 0x00, "0011"},
        {SBC, 0x00, 0x01, true, 0x99, "1000"},
        {SBC, 0x0A, 0x00, true, 0x0A, "0001"},
        {SBC, 0x0B, 0x00, false, 0x0A, "0001"},
        {SBC, 0x9A, 0x00, true, 0x9A, "1001"},
        {SBC, 0x9B, 0x00, false, 0x9A, "1001"},
        {SBC, 0x80, 0x01, true, 0x79, "0101"},  // V of the binary $80 - $01
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.opcode == ADC ? "ADC " : "SBC ") << std::hex << int(c.a) << ", "
                     << int(c.operand) << ", C=" << c.carry_in);
        FlatMemory memory;
        memory.put(0x0200, {c.opcode, c.operand});
        Cpu cpu;
        cpu.pc = 0x0200;
        cpu.a = c.a;
        cpu.p = flag::U | flag::D | (c.carry_in ? flag::C : 0);
        EXPECT_EQ(step(cpu, memory), 2);
        EXPECT_EQ(cpu.a, c.result);
        const char flags[5] = {cpu.p & flag::N ? '1' : '0', cpu.p & flag::V ? '1' : '0',
                               cpu.p & flag::Z ? '1' : '0', cpu.p & flag::C ? '1' : '0', 0};
        EXPECT_STREQ(flags, c.nvzc) << "N V Z C";
        EXPECT_NE(cpu.p & flag::D, 0);
    }
}

}  // namespace
