// Interrupts and the set-overflow pin, where the functional test (which has
// no interrupt source) cannot look: IRQ as a level masked by I, the one
// instruction of delay after CLI, SEI and PLP, NMI on its edge, and V set by
// SO's falling edge.
#include <gtest/gtest.h>

#include <vector>

#include "drive/m6502/cpu6502.h"
#include "tests/m6502/memory_bus.h"

namespace {

using namespace sim::m6502;
using m6502_test::Access;
using m6502_test::LoggingMemory;

constexpr std::uint16_t main_code = 0x0200;
constexpr std::uint16_t irq_handler = 0x0400;
constexpr std::uint16_t nmi_handler = 0x0500;
constexpr std::uint8_t NOP = 0xEA, CLI = 0x58, SEI = 0x78, PLP = 0x28, RTI = 0x40, CLV = 0xB8;

class Interrupts : public testing::Test {
  protected:
    Interrupts() {
        memory.put_word(irq_vector, irq_handler);
        memory.put_word(nmi_vector, nmi_handler);
        memory.put(irq_handler, {NOP, RTI});
        memory.put(nmi_handler, {NOP, NOP, RTI});
        cpu.pc = main_code;
        cpu.s = 0xF0;
        cpu.p = flag::U;
    }
    void code(std::initializer_list<std::uint8_t> bytes) { memory.put(main_code, bytes); }
    // The frame the last interrupt entry pushed: P, then PC low and high.
    const std::uint8_t* frame() const { return &memory.bytes[0x100 + cpu.s + 1]; }
    // With S at $ED the frame starts at $01EE: P there, $34 at $01EF and $02 at $01F0 make $0234.
    // The frame is found from the present S, so it must be read before RTI or another push moves
    // S.
    std::uint16_t pushed_pc() const { return std::uint16_t(frame()[1] | frame()[2] << 8); }
    std::uint8_t pushed_p() const { return frame()[0]; }

    Cpu cpu;
    // The log takes its cycle numbers from this cpu by reference, so cpu is declared first and
    // must remain the object that is stepped.
    LoggingMemory memory{cpu};
};

TEST_F(Interrupts, IrqWaitsWhileIIsSet) {
    code({NOP, NOP});
    cpu.p |= flag::I;
    cpu.irq = true;
    EXPECT_EQ(step(cpu, memory), 2);
    EXPECT_EQ(step(cpu, memory), 2);
    EXPECT_EQ(cpu.pc, main_code + 2);
}

TEST_F(Interrupts, IrqEntryTakesSevenCyclesAndPushesPcAndStatus) {
    cpu.pc = 0x0234;
    cpu.p = flag::U | flag::N | flag::D | flag::C;
    cpu.irq = true;
    // The counter's start is the first cycle number in the expected log below.
    cpu.cycles = 40;
    EXPECT_EQ(step(cpu, memory), 7);
    EXPECT_EQ(cpu.pc, irq_handler);
    EXPECT_EQ(cpu.s, 0xED);
    EXPECT_EQ(pushed_pc(), 0x0234);
    EXPECT_EQ(pushed_p(), flag::U | flag::N | flag::D | flag::C) << "B clear in the pushed copy";
    EXPECT_EQ(cpu.p, flag::U | flag::N | flag::D | flag::C | flag::I) << "NMOS leaves D alone";
    // Seven cycles, one access each: two reads at PC whose values go unused, three pushes going
    // down from $01F0, then the vector, low byte first.
    const std::vector<Access> entry = {
        {40, false, 0x0234, 0},    {41, false, 0x0234, 0},         {42, true, 0x01F0, 0x02},
        {43, true, 0x01EF, 0x34},  {44, true, 0x01EE, pushed_p()}, {45, false, 0xFFFE, 0x00},
        {46, false, 0xFFFF, 0x04},
    };
    // The whole log is compared, so it must be done before the next step adds to it.
    EXPECT_EQ(memory.log, entry);

    // The handler's first instruction runs, the line still asserted.
    EXPECT_EQ(step(cpu, memory), 2);
    // Entry has set I, which keeps the asserted line from interrupting its own handler.
    EXPECT_EQ(cpu.pc, irq_handler + 1);
}

TEST_F(Interrupts, IrqIsALevelTakenAgainAfterRtiWhileAsserted) {
    code({NOP});
    cpu.irq = true;
    EXPECT_EQ(step(cpu, memory), 7);
    EXPECT_EQ(step(cpu, memory), 2) << "the handler's NOP";
    EXPECT_EQ(step(cpu, memory), 6) << "RTI, I clear again";
    EXPECT_EQ(cpu.pc, main_code);
    EXPECT_EQ(step(cpu, memory), 7) << "taken again before the main code's NOP";
    EXPECT_EQ(cpu.pc, irq_handler);

    // The second entry has already happened, so releasing the line now only prevents a third. The
    // two steps that follow are the handler's NOP and RTI.
    cpu.irq = false;
    step(cpu, memory);
    step(cpu, memory);
    EXPECT_EQ(step(cpu, memory), 2);
    EXPECT_EQ(cpu.pc, main_code + 1) << "the main code goes on";
}

TEST_F(Interrupts, ClearingIWithCliOrPlpLetsOneMoreInstructionRunFirst) {
    struct Case {
        const char* name;
        std::uint8_t opcode;
        int cycles;
    };
    for (const Case c : {Case{"CLI", CLI, 2}, Case{"PLP", PLP, 4}}) {
        SCOPED_TRACE(c.name);
        // Assigning a new value keeps the same object, so the reference held by memory stays good.
        cpu = Cpu{};
        cpu.pc = main_code;
        cpu.s = 0xF0;
        cpu.p = flag::U | flag::I;
        // PLP raises S from $F0 to $F1 before it reads, hence $01F1.
        memory.bytes[0x01F1] = flag::U;  // what PLP pulls: I clear
        code({c.opcode, NOP, NOP});
        cpu.irq = true;
        EXPECT_EQ(step(cpu, memory), c.cycles);
        EXPECT_EQ(cpu.p & flag::I, 0);
        EXPECT_EQ(step(cpu, memory), 2) << "the next instruction runs";
        EXPECT_EQ(step(cpu, memory), 7) << "then the interrupt";
        // One byte of CLI or PLP and one NOP have run, so the return address is two past the
        // start.
        EXPECT_EQ(pushed_pc(), main_code + 2);
    }
}

TEST_F(Interrupts, AnIrqArrivingAsSeiRunsIsStillTakenOnce) {
    code({SEI, NOP});
    EXPECT_EQ(step(cpu, memory), 2);
    cpu.irq = true;
    EXPECT_EQ(step(cpu, memory), 7);
    EXPECT_EQ(pushed_pc(), main_code + 1);
    EXPECT_NE(pushed_p() & flag::I, 0) << "pushed after SEI: RTI returns with I set";
    step(cpu, memory);  // the handler's NOP
    step(cpu, memory);  // RTI
    EXPECT_EQ(cpu.pc, main_code + 1);
    EXPECT_EQ(step(cpu, memory), 2) << "masked from now on";
}

TEST_F(Interrupts, NmiIsTakenOnceForEachEdgeWhateverIIs) {
    code({NOP, NOP, NOP, NOP});
    cpu.p |= flag::I;
    set_nmi(cpu, true);
    EXPECT_EQ(step(cpu, memory), 7);
    EXPECT_EQ(cpu.pc, nmi_handler);
    EXPECT_EQ(pushed_pc(), main_code);
    EXPECT_EQ(pushed_p() & flag::B, 0);
    set_nmi(cpu, true);                                                       // held: no new edge
    // The handler's two NOPs take 2 cycles each and RTI takes 6. A second NMI would show as a 7.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(step(cpu, memory), i < 2 ? 2 : 6);  // NOP NOP RTI
    EXPECT_EQ(cpu.pc, main_code);
    EXPECT_EQ(step(cpu, memory), 2);

    // The line has to be released before asserting it can make a new edge.
    set_nmi(cpu, false);
    set_nmi(cpu, true);
    EXPECT_EQ(step(cpu, memory), 7);
    EXPECT_EQ(cpu.pc, nmi_handler);
}

TEST_F(Interrupts, NmiGoesBeforeAnIrqAndTheIrqWaitsForIToClear) {
    code({NOP});
    cpu.irq = true;
    set_nmi(cpu, true);
    EXPECT_EQ(step(cpu, memory), 7);
    EXPECT_EQ(cpu.pc, nmi_handler);
    EXPECT_EQ(step(cpu, memory), 2) << "the NMI handler runs with I set";
    step(cpu, memory);
    step(cpu, memory);  // RTI back to the main code, I clear
    // RTI has restored a clear I, and the IRQ line was never released, so the IRQ comes before the
    // main code's NOP.
    EXPECT_EQ(step(cpu, memory), 7);
    EXPECT_EQ(cpu.pc, irq_handler);
}

TEST_F(Interrupts, AFallingEdgeOnSoSetsVOnce) {
    // Offset $FE is -2, which takes the branch back to its own opcode: 3 cycles a pass while V is
    // clear, 2 once it falls through.
    code({0x50, 0xFE, CLV, 0x50, 0xFE});  // BVC *; CLV; BVC *
    EXPECT_EQ(step(cpu, memory), 3);
    EXPECT_EQ(step(cpu, memory), 3);
    EXPECT_EQ(cpu.pc, main_code) << "waiting for byte-ready";

    set_so(cpu, true);
    // V changes within the call itself, before any step.
    EXPECT_NE(cpu.p & flag::V, 0);
    EXPECT_EQ(step(cpu, memory), 2) << "BVC falls through";
    EXPECT_EQ(step(cpu, memory), 2);  // CLV
    EXPECT_EQ(step(cpu, memory), 3) << "SO held low sets V no more";
    // Asserting a pin that is already asserted is no edge, so the second BVC goes on looping.
    set_so(cpu, true);
    EXPECT_EQ(step(cpu, memory), 3);

    set_so(cpu, false);
    EXPECT_EQ(cpu.p & flag::V, 0) << "the rising edge does nothing";
    set_so(cpu, true);
    EXPECT_EQ(step(cpu, memory), 2);
    EXPECT_EQ(cpu.pc, main_code + 5);
}

TEST_F(Interrupts, SetOverflowSetsVAndNothingElse) {
    cpu.p = flag::U | flag::C;
    set_overflow(cpu);
    // The whole register is compared, so a change to any other flag would fail too.
    EXPECT_EQ(cpu.p, flag::U | flag::C | flag::V);
}

}  // namespace
