// Bus traces of the menu items, decoded by sigrok: exactly the bytes the
// driver sent and received, with their ATN and EOI.
#include <gtest/gtest.h>

#include "drive/disk/demo_disk.h"
#include "testkit/cbmdos_harness.h"
#include "tests/e2e/run_program.h"

namespace {

using sigrok::Decoded;

void add_atn(std::vector<Decoded>& bytes, std::initializer_list<std::uint8_t> commands) {
    for (std::uint8_t b : commands) bytes.push_back({b, true, false});
}
void add_data(std::vector<Decoded>& bytes, const std::vector<std::uint8_t>& data, bool eoi) {
    for (std::size_t i = 0; i < data.size(); i++)
        bytes.push_back({data[i], false, eoi && i + 1 == data.size()});
}

// The keys' session under a trace, decoded.
std::vector<Decoded> traced(const std::string& keys) {
    reference::TempDir dir;
    const std::string vcd = (dir.path / "bus.vcd").string();
    const auto r = e2e::run("--trace " + vcd + " 1", keys, dir.path);
    EXPECT_EQ(r.status, 0);
    std::string error;
    const std::vector<Decoded> decoded = sigrok::decode(vcd, error);
    EXPECT_EQ(error, "");
    return decoded;
}

// Item (1) on the bus: OPEN "$" on channel 0, TALK on that OPEN byte, the
// listing up to the first byte of its end link (the one with EOI is never
// asked for), UNTALK and CLOSE.
std::vector<Decoded> directory_on_the_bus() {
    kestrel_test::DosHarness drive(sim::make_demo_disk());
    drive.open(0, "$");
    std::vector<std::uint8_t> listing = drive.read(0).bytes;
    listing.pop_back();
    std::vector<Decoded> want;
    add_atn(want, {0x28, 0xF0});
    add_data(want, {'$'}, true);
    add_atn(want, {0x3F, 0x48, 0xF0});
    add_data(want, listing, false);
    add_atn(want, {0x5F, 0x28, 0xE0, 0x3F});
    return want;
}

TEST(Trace, DirectoryItemDecodesToItsExactBytes) {
    REQUIRE_REFERENCE_TOOL("sigrok-cli");
    EXPECT_EQ(traced("15"), directory_on_the_bus());
}

TEST(Trace, FirstFileItemDecodesToTheDirectoryAndTheFile) {
    REQUIRE_REFERENCE_TOOL("sigrok-cli");
    kestrel_test::DosHarness drive(sim::make_demo_disk());
    drive.open(2, "0:HELLO");
    std::vector<Decoded> want = directory_on_the_bus();
    add_atn(want, {0x28, 0xF2});
    add_data(want, kestrel_test::bytes_of("0:HELLO"), true);
    add_atn(want, {0x3F, 0x48, 0x62});
    add_data(want, drive.read(2).bytes, true);
    add_atn(want, {0x5F, 0x28, 0xE2, 0x3F});
    EXPECT_EQ(traced("25"), want);
}

TEST(Trace, MessageItemDecodesToItsExactBytes) {
    REQUIRE_REFERENCE_TOOL("sigrok-cli");
    reference::TempDir dir;
    const std::string vcd = (dir.path / "bus.vcd").string();
    const auto r = e2e::run("--trace " + vcd + " 1", "45");
    ASSERT_EQ(r.status, 0);
    std::string error;
    const std::vector<Decoded> decoded = sigrok::decode(vcd, error);
    EXPECT_EQ(error, "");
    std::vector<Decoded> want = {{0x48, true, false}, {0x6F, true, false}};
    const std::string message = "73,CBM DOS V2.6 1541,00,00\r";
    for (std::size_t i = 0; i < message.size(); i++) {
        want.push_back({std::uint8_t(message[i]), false, i + 1 == message.size()});
    }
    for (std::uint8_t b : {0x5F, 0x28, 0xEF, 0x3F}) want.push_back({b, true, false});
    EXPECT_EQ(decoded, want);
}

TEST(Trace, AnUnwritableTraceFileIsRefused) {
    const auto r = e2e::run("--trace /nonexistent/dir/bus.vcd 1", "5");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write the trace file"), std::string::npos);
}

}  // namespace
