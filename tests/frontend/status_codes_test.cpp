// The table of every code the menu loop can show as "error = N": each one a
// failure, and the README's list of codes the same table, code for code and
// word for word.
#include "frontend/status_codes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<int, std::string>;

std::vector<Entry> program_table() {
    std::vector<Entry> table;
    for (const status_meaning& m : STATUS_TABLE) table.push_back({m.code, m.meaning});
    return table;
}

// The rows "| N | meaning |" of the table that follows the README's
// sentence on `error = N`.
std::vector<Entry> readme_table() {
    std::ifstream in(KESTREL_SOURCE_DIR "/README.md");
    EXPECT_TRUE(in) << "README.md";
    std::string line;
    while (std::getline(in, line) && line.find("`error = N`") == std::string::npos) {
    }
    while (std::getline(in, line) && line.rfind("|", 0) != 0) {
    }
    std::vector<Entry> table;
    do {
        if (line.size() < 2 || line[0] != '|' || !std::isdigit((unsigned char)line[2])) continue;
        const std::size_t bar = line.find(" | ", 2);
        EXPECT_NE(bar, std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 2), " |") << line;
        if (bar == std::string::npos) continue;
        table.push_back({std::stoi(line.substr(2, bar - 2)),
                         line.substr(bar + 3, line.size() - 2 - (bar + 3))});
    } while (std::getline(in, line) && line.rfind("|", 0) == 0);
    return table;
}

TEST(StatusCodes, TheReadmeListsEveryCodeWithItsMeaning) {
    EXPECT_EQ(readme_table(), program_table());
}

TEST(StatusCodes, EveryCodeOfTheTableIsAFailureInOrderOfItsCode) {
    int previous = BUS_OK;
    for (const status_meaning& m : STATUS_TABLE) {
        EXPECT_TRUE(bus_failed(m.code)) << m.code;
        EXPECT_GT(m.code, previous) << m.meaning;
        EXPECT_LT(m.code, BUS_EOI) << m.meaning;
        EXPECT_NE(std::string(m.meaning), "") << m.code;
        previous = m.code;
    }
    // Neither a status of no news nor the normal end of a transfer is one.
    EXPECT_FALSE(bus_failed(BUS_OK));
    EXPECT_FALSE(bus_failed(BUS_EOI));
}

}  // namespace
