// The public NMOS 6502 functional test: every documented opcode in every
// addressing mode, flags, decimal ADC/SBC, BRK and the stack. It ends in a
// trap (an instruction that jumps to itself); the one at $3469 is success,
// any other names the failed check.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "drive/m6502/cpu6502.h"
#include "tests/m6502/memory_bus.h"
#include "testkit/reference_tools.h"

namespace {

using namespace sim::m6502;

const std::filesystem::path image_path =
    std::filesystem::path(KESTREL_SOURCE_DIR) / "../shared/reference/6502/6502_functional_test.bin";

constexpr std::uint16_t start_address = 0x0400;
constexpr std::uint16_t success_trap = 0x3469;
// Published with the test, for a core that counts 7 cycles of reset before
// the first fetch; the trap's first pass is counted.
constexpr std::uint64_t expected_instructions = 30'646'177;
constexpr std::uint64_t expected_cycles = 96'241'374;

TEST(FunctionalTest, EndsInTheSuccessTrapWithThePublishedCounts) {
    auto memory = std::make_unique<m6502_test::FlatMemory>();
    {
        std::ifstream in(image_path, std::ios::binary);
        if (!in) {
            if (reference::in_ci()) FAIL() << image_path << " is missing (in CI)";
            GTEST_SKIP() << image_path << " is missing";
        }
        in.read(reinterpret_cast<char*>(memory->bytes.data()),
                std::streamsize(memory->bytes.size()));
        ASSERT_EQ(in.gcount(), std::streamsize(memory->bytes.size())) << "a whole 64 KB image";
    }

    Cpu cpu;
    cpu.pc = start_address;
    cpu.cycles = reset_cycles;
    std::uint64_t instructions = 0;
    const auto began = std::chrono::steady_clock::now();
    // A bound well past the published count, for a core that loops elsewhere.
    while (instructions < 2 * expected_instructions) {
        const std::uint16_t at = cpu.pc;
        if (step(cpu, *memory) == 0) break;
        ++instructions;
        if (cpu.pc == at) break;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;

    ASSERT_EQ(cpu.halt, Halt::running) << "undocumented opcode $" << std::hex
                                       << int(cpu.halt_opcode) << " at $" << cpu.halt_address;
    ASSERT_EQ(cpu.pc, success_trap)
        << "trapped at $" << std::hex << cpu.pc << " (the test's listing names the check)";
    EXPECT_EQ(instructions, expected_instructions);
    EXPECT_EQ(cpu.cycles, expected_cycles);

    const double mips = double(instructions) / took.count() / 1e6;
    std::printf("functional test: %.3f s, %.1f million instructions per second\n", took.count(),
                mips);
    testing::Test::RecordProperty("million_instructions_per_second", std::to_string(mips));
}

}  // namespace
