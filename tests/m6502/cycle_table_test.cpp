// Every opcode against the NMOS cycle table (shared/reference/6502/cycles.md,
// its rows copied here as they stand): documented opcodes take their cycles,
// with and without a page crossing and in both arithmetic modes; branches
// not taken, taken, and taken to another page either way; blank cells stop
// the CPU with a report.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "drive/m6502/cpu6502.h"
#include "drive/m6502/halt_text.h"
#include "tests/m6502/memory_bus.h"

namespace {

using namespace sim::m6502;
using m6502_test::FlatMemory;

// clang-format off
const char* const table_rows[16] = {
    "| 0 | 7 | 6 |  |  |  | 3 | 5 |  | 3 | 2 | 2 |  |  | 4 | 6 |  |",
    "| 1 | 2/3/4 | 5+ |  |  |  | 4 | 6 |  | 2 | 4+ |  |  |  | 4+ | 7 |  |",
    "| 2 | 6 | 6 |  |  | 3 | 3 | 5 |  | 4 | 2 | 2 |  | 4 | 4 | 6 |  |",
    "| 3 | 2/3/4 | 5+ |  |  |  | 4 | 6 |  | 2 | 4+ |  |  |  | 4+ | 7 |  |",
    "| 4 | 6 | 6 |  |  |  | 3 | 5 |  | 3 | 2 | 2 |  | 3 | 4 | 6 |  |",
    "| 5 | 2/3/4 | 5+ |  |  |  | 4 | 6 |  | 2 | 4+ |  |  |  | 4+ | 7 |  |",
    "| 6 | 6 | 6 |  |  |  | 3 | 5 |  | 4 | 2 | 2 |  | 5 | 4 | 6 |  |",
    "| 7 | 2/3/4 | 5+ |  |  |  | 4 | 6 |  | 2 | 4+ |  |  |  | 4+ | 7 |  |",
    "| 8 |  | 6 |  |  | 3 | 3 | 3 |  | 2 |  | 2 |  | 4 | 4 | 4 |  |",
    "| 9 | 2/3/4 | 6 |  |  | 4 | 4 | 4 |  | 2 | 5 | 2 |  |  | 5 |  |  |",
    "| A | 2 | 6 | 2 |  | 3 | 3 | 3 |  | 2 | 2 | 2 |  | 4 | 4 | 4 |  |",
    "| B | 2/3/4 | 5+ |  |  | 4 | 4 | 4 |  | 2 | 4+ | 2 |  | 4+ | 4+ | 4+ |  |",
    "| C | 2 | 6 |  |  | 3 | 3 | 5 |  | 2 | 2 | 2 |  | 4 | 4 | 6 |  |",
    "| D | 2/3/4 | 5+ |  |  |  | 4 | 6 |  | 2 | 4+ |  |  |  | 4+ | 7 |  |",
    "| E | 2 | 6 |  |  | 3 | 3 | 5 |  | 2 | 2 | 2 |  | 4 | 4 | 6 |  |",
    "| F | 2/3/4 | 5+ |  |  |  | 4 | 6 |  | 2 | 4+ |  |  |  | 4+ | 7 |  |",
};
// clang-format on

enum class Kind { undocumented, fixed, page_crossing, branch };
// A default entry is a blank cell, so whatever the parser skips counts as undocumented. For
// page_crossing, cycles is the count without a crossing; for branch, the count when not taken.
struct Entry {
    Kind kind = Kind::undocumented;
    int cycles = 0;
};

// The 256 cells of the table, by opcode.
std::array<Entry, 256> parse_table() {
    std::array<Entry, 256> table{};
    for (int high = 0; high < 16; ++high) {
        std::vector<std::string> cells;
        std::stringstream row(table_rows[high]);
        std::string cell;
        std::getline(row, cell, '|');  // before the first bar
        // A row ends with a bar, so after the 16th column nothing is left to read and getline
        // fails. No empty 18th cell is added.
        while (std::getline(row, cell, '|')) {
            const auto first = cell.find_first_not_of(' ');
            // A blank cell holds nothing but spaces. It is kept as an empty string, since dropping
            // it would shift every later column to a lower opcode.
            cells.push_back(first == std::string::npos
                                ? ""
                                : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
        }
        EXPECT_EQ(cells.size(), 17u) << table_rows[high];  // the row label, then 16 columns
        // EXPECT_EQ above does not stop the function, so the second bound keeps a short row from
        // being read past its end.
        for (int low = 0; low < 16 && low + 1 < int(cells.size()); ++low) {
            // The + 1 steps over the row label. In row A the third column is cells[3], "2", and
            // goes to opcode $A2.
            const std::string& c = cells[low + 1];
            Entry& e = table[high * 16 + low];
            if (c.empty()) continue;
            // This must be tested before the general case: atoi would read "2/3/4" as 2 and the
            // branch would pass for a fixed count. The 3 and the 4 are checked through BranchCase.
            if (c == "2/3/4") {
                e = {Kind::branch, 2};
            } else {
                // atoi stops at the first character that is no digit, so "4+" gives 4 and the plus
                // only picks the kind.
                e = {c.back() == '+' ? Kind::page_crossing : Kind::fixed, std::atoi(c.c_str())};
            }
        }
    }
    return table;
}

// The rows are parsed on the first call and shared by the tests after that. A malformed row
// therefore fails in whichever test asks first.
const std::array<Entry, 256>& table() {
    static const std::array<Entry, 256> t = parse_table();
    return t;
}

constexpr std::uint16_t code = 0x0200;

// One instruction at $0200 with operand bytes $F0 $12, in memory where
// every address mode finds something: absolute $12F0, and every zero-page
// pointer $F0F0. X = Y = `index`: 1 stays in the page, $20 crosses it.
int cycles_of(std::uint8_t opcode, std::uint8_t index, std::uint8_t flags) {
    FlatMemory memory;
    for (int zp = 0; zp < 0x100; ++zp) memory.bytes[zp] = 0xF0;
    memory.put(code, {opcode, 0xF0, 0x12});
    Cpu cpu;
    cpu.pc = code;
    // Index 1 gives $12F1 and $F0F1, both in the page of their base. Index $20 gives $1310 and
    // $F110, each one page on. Zero-page indexing wraps instead: $F0 + $20 reads $10, which holds
    // $F0 as well.
    cpu.x = cpu.y = index;
    cpu.p = flags;
    // Starting away from zero shows that step adds to the counter rather than setting it.
    cpu.cycles = 1000;
    const int cycles = step(cpu, memory);
    EXPECT_EQ(cpu.cycles, 1000u + unsigned(cycles)) << "the count adds up";
    return cycles;
}

TEST(CycleTable, TheTableHasTheDocumentedOpcodes) {
    int documented = 0, branches = 0;
    for (const Entry& e : table()) {
        documented += e.kind != Kind::undocumented;
        branches += e.kind == Kind::branch;
    }
    // These totals are written down apart from the rows, so a cell lost or added while copying the
    // table shows here. Each comparison adds 0 or 1.
    EXPECT_EQ(documented, 151);
    EXPECT_EQ(branches, 8);
}

TEST(CycleTable, EveryDocumentedOpcodeTakesItsCycles) {
    for (int opcode = 0; opcode < 256; ++opcode) {
        const Entry& e = table()[opcode];
        // Branches are left out because their count depends on a flag and the target, blank cells
        // because they have no count.
        if (e.kind != Kind::fixed && e.kind != Kind::page_crossing) continue;
        // The bool adds 0 or 1: "5+" expects 5 and then 6. A fixed count must hold for both
        // indexes, as for $9D, which takes 5 cycles at $12F1 and at $1310 alike.
        const int crossing = e.cycles + (e.kind == Kind::page_crossing);
        // The cast is needed because | yields an int, and the elements of a braced list in a
        // range-for must share one type.
        for (std::uint8_t flags : {flag::U, std::uint8_t(flag::U | flag::D | flag::C)}) {
            SCOPED_TRACE(testing::Message()
                         << "opcode $" << std::hex << opcode << " P=$" << int(flags));
            EXPECT_EQ(cycles_of(std::uint8_t(opcode), 0x01, flags), e.cycles) << "within a page";
            EXPECT_EQ(cycles_of(std::uint8_t(opcode), 0x20, flags), crossing) << "crossing a page";
        }
    }
}

// The offset is a signed byte added to the address after the two-byte branch: from $0240, $F0 is
// -16 and leads to $0242 - $10 = $0232.
struct BranchCase {
    const char* name;
    std::uint16_t at;
    std::uint8_t offset;
    bool taken;
    int cycles;
    std::uint16_t next_pc;
};

TEST(CycleTable, BranchesTakeTwoThreeOrFour) {
    // A crossing is judged from the address after the branch, not from the opcode's. At $02FE that
    // address is already $0300, so offset 0 stays in the page and costs 3; at $02F0 it is $02F2,
    // and the target $0302 costs 4.
    const BranchCase cases[] = {
        {"not taken", 0x0200, 0x10, false, 2, 0x0202},
        {"not taken, target in another page", 0x02F0, 0x10, false, 2, 0x02F2},
        {"taken forward", 0x0200, 0x10, true, 3, 0x0212},
        {"taken backward", 0x0240, 0xF0, true, 3, 0x0232},
        {"taken to the next page", 0x02F0, 0x10, true, 4, 0x0302},
        {"taken to the previous page", 0x0300, 0xF0, true, 4, 0x02F2},
        {"taken from the page's last bytes to the next", 0x02FE, 0x00, true, 3, 0x0300},
    };
    // Opcode bits 7-6 pick the flag, bit 5 is the value that branches.
    const std::uint8_t flag_of[4] = {flag::N, flag::V, flag::C, flag::Z};
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (table()[opcode].kind != Kind::branch) continue;
        // For example $D0 is 1101 0000 in binary: bits 7-6 give 3, the Z flag, and bit 5 is clear,
        // so it branches while Z is clear.
        const std::uint8_t bit = flag_of[opcode >> 6];
        const bool branches_on_set = opcode & 0x20;
        for (const BranchCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << opcode << ", " << c.name);
            FlatMemory memory;
            memory.put(c.at, {std::uint8_t(opcode), c.offset});
            Cpu cpu;
            cpu.pc = c.at;
            // The flag is set in two cases: a taken branch that wants it set, and an untaken one
            // that wants it clear. In the other two it stays clear.
            cpu.p = (c.taken == branches_on_set) ? std::uint8_t(flag::U | bit) : flag::U;
            EXPECT_EQ(step(cpu, memory), c.cycles);
            EXPECT_EQ(cpu.pc, c.next_pc);
        }
    }
}

TEST(CycleTable, BlankCellsStopTheCpuWithAReport) {
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (table()[opcode].kind != Kind::undocumented) continue;
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << opcode);
        FlatMemory memory;
        // The bytes after the opcode are NOPs, so a core that ran on would move PC and add cycles,
        // and the checks below would see it.
        memory.put(code, {std::uint8_t(opcode), 0xEA, 0xEA});
        Cpu cpu;
        cpu.pc = code;
        // A nonzero marker, read back at the end to show that neither step touched the register.
        cpu.a = 0x11;
        cpu.cycles = 500;
        // Zero cycles is how step tells its caller that the CPU has stopped.
        EXPECT_EQ(step(cpu, memory), 0);
        EXPECT_EQ(cpu.halt, Halt::undocumented_opcode);
        EXPECT_EQ(cpu.halt_address, code);
        EXPECT_EQ(cpu.halt_opcode, opcode);
        EXPECT_EQ(cpu.pc, code) << "PC stays on the opcode";
        EXPECT_EQ(cpu.cycles, 500u);
        // It stays stopped.
        EXPECT_EQ(step(cpu, memory), 0);
        EXPECT_EQ(cpu.pc, code);
        EXPECT_EQ(cpu.a, 0x11);
    }
}

TEST(CycleTable, TheReportNamesOpcodeAndAddress) {
    FlatMemory memory;
    memory.put(0x0312, {0x02});
    Cpu cpu;
    cpu.pc = 0x0312;
    // Before the step the CPU is still running, so there is nothing to report even though PC is
    // already on the opcode.
    EXPECT_EQ(halt_text(cpu), "");
    step(cpu, memory);
    EXPECT_EQ(halt_text(cpu), "undocumented opcode $02 at $0312");
}

}  // namespace
