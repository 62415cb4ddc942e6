// KESTREL.COM must run on a 386: no instruction of a later processor (nor
// x87, MMX or SSE, which a 386 may lack) may appear in its code, and the
// whole of it must fit in 48 KB.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "testkit/reference_tools.h"

namespace {

// Mnemonics (as objdump spells them, by prefix) that a 386 does not have.
const char* const after_386[] = {
    "bswap",  "cmpxchg", "xadd",  "invd",     "wbinvd",  "invlpg", "cpuid",  "rdtsc",
    "rdmsr",  "wrmsr",   "rdpmc", "rsm",      "cmov",    "fcmov",  "sysent", "sysex",
    "syscal", "sysret",  "ud2",   "nopw",     "nopl",    "movbe",  "popcnt", "lzcnt",
    "tzcnt",  "pause",   "endbr", "prefetch", "clflush", "lfence", "mfence", "sfence",
    "fxsave", "fxrstor", "emms",  "ldmxcsr",  "stmxcsr", "(bad)"};

// The reason a line of `objdump -d` output is not 386 code, or "".
std::string not_386(const std::string& line) {
    std::istringstream fields(line);
    std::string address, mnemonic, operands;
    std::getline(fields, address, '\t');
    std::getline(fields, mnemonic, '\t');
    std::getline(fields, operands);
    if (address.empty() || address.back() != ':' || mnemonic.empty()) return "";
    std::istringstream words(mnemonic + " " + operands);
    std::string op, rest;
    words >> op;
    std::getline(words, rest);
    for (const char* bad : after_386) {
        if (op.rfind(bad, 0) == 0) return op;
    }
    if (op[0] == 'f' && op != "fs" && op.rfind("fs", 0) != 0) return op + " (x87)";
    if (rest.find("%xmm") != std::string::npos || rest.find("%mm") != std::string::npos ||
        rest.find("%ymm") != std::string::npos || rest.find("%st") != std::string::npos)
        return op + " (vector or x87 register)";
    return "";
}

TEST(InstructionSet, TheCheckSeesInstructionsAbove386) {
    EXPECT_EQ(not_386(" 1a0:\tmovzbl 0x4(%esp),%eax"), "");
    EXPECT_EQ(not_386(" 1a0:\tsmsw   %ax"), "");
    EXPECT_EQ(not_386(" 1a0:\tmov    %fs:(%eax),%ax"), "");
    EXPECT_EQ(not_386(" 1a4:\tcmovne %ax,%bx"), "cmovne");
    EXPECT_EQ(not_386(" 1a8:\tnopw   0x0(%eax,%eax,1)"), "nopw");
    EXPECT_EQ(not_386(" 1ac:\tbswap  %eax"), "bswap");
    EXPECT_EQ(not_386(" 1b0:\tfldl   (%eax)"), "fldl (x87)");
    EXPECT_EQ(not_386(" 1b4:\tmovd   %eax,%xmm0"), "movd (vector or x87 register)");
    EXPECT_EQ(not_386("Disassembly of section .text:"), "");
}

// Both .COM programs.
class ComBinary : public ::testing::TestWithParam<const char*> {};

TEST_P(ComBinary, HoldsOnly386Code) {
    ASSERT_TRUE(reference::have("objdump"));
    const std::string listing =
        reference::run("objdump -d -M i8086 --no-show-raw-insn " + reference::quoted(GetParam()));
    std::istringstream lines(listing);
    std::string line;
    int instructions = 0;
    while (std::getline(lines, line)) {
        if (line.find(":\t") != std::string::npos) instructions++;
        const std::string why = not_386(line);
        EXPECT_EQ(why, "") << line;
    }
    EXPECT_GT(instructions, 1000) << listing.substr(0, 500);
}

INSTANTIATE_TEST_SUITE_P(Programs, ComBinary, ::testing::Values(KESTREL_COM_ELF, KDISK_COM_ELF),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "KestrelCom" : "KdiskCom");
                         });

// DOS loads a .COM whole into one 64 KB segment, after its 256-byte PSP
// and below a word of stack.
TEST(InstructionSet, EachComIsAFileDosLoads) {
    for (const char* com : {KESTREL_BINARY_DIR "/KESTREL.COM", KESTREL_BINARY_DIR "/KDISK.COM"}) {
        const auto size = std::filesystem::file_size(com);
        EXPECT_GT(size, 1024u) << com;
        EXPECT_LE(size, 0xFF00u - 2) << com;
    }
}

}  // namespace
