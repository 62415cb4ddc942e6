// Item (2): the directory's first file loaded into a chain through the
// simulated drive, against the bytes cbmconvert extracts from the image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/disk/d64_image.h"
#include "drive/disk/d64_writer.h"
#include "frontend/directory.h"
#include "frontend/file_load.h"
#include "frontend/first_file_item.h"
#include "frontend/menu_items.h"
#include "frontend/status_codes.h"
#include "testkit/cbmdos_harness.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

namespace fs = std::filesystem;
using frontend_test::Chain;
using frontend_test::chain_bytes;
using frontend_test::chain_lengths;

const std::vector<std::uint8_t> keyboard_off_on = {0xAD, 0xAE};

class FirstFile : public frontend_test::FrontendTest {
  protected:
    std::vector<std::uint8_t> keyboard() { return machine().keyboard_commands(); }
};

TEST_F(FirstFile, LoadsTheBytesCbmconvertExtractsWithACounterPerBlock) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    REQUIRE_REFERENCE_TOOL("cbmconvert");
    struct Case {
        std::size_t size;
        std::vector<int> lengths;
    };
    const Case cases[] = {{2, {2}}, {254, {254}}, {255, {254, 1}}, {5000, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        reference::TempDir dir;
        const fs::path disk = reference::make_cc1541_disk(
            dir, "-n files", {{"first", "", c.size}, {"second", "", 700}});
        reference::cbmconvert_extract(disk, dir.path / "out");
        const fs::path extracted = reference::extracted_file(dir.path / "out", "first");
        ASSERT_FALSE(extracted.empty());
        start(disk.string());
        read_directory(8);
        const std::string name = dir_table[0].name;
        Chain chain(load_file(dir_table[0].name, 8));
        EXPECT_EQ(bus_status(), BUS_EOI);
        EXPECT_EQ(chain_bytes(chain.head), reference::read_file(extracted));
        const std::vector<int> lengths = chain_lengths(chain.head);
        if (!c.lengths.empty()) {
            EXPECT_EQ(lengths, c.lengths);
        }
        for (std::size_t i = 0; i + 1 < lengths.size(); i++) EXPECT_EQ(lengths[i], 254);
        // The counter overwrote itself on one row; its last value is the
        // number of nodes.
        EXPECT_EQ(text(), std::to_string(lengths.size()) + "\n");
        EXPECT_EQ(keyboard(), keyboard_off_on);
        EXPECT_TRUE(machine().keyboard_enabled());
        EXPECT_TRUE(all_files_closed());
        TearDown();
    }
}

TEST_F(FirstFile, TheMenuItemShowsTheLoadingLineAndTheLastCount) {
    start();
    read_first_file(8);
    EXPECT_EQ(bus_status(), BUS_EOI);
    EXPECT_EQ(text(), "loading HELLO (5 blocks)\n5\n");
    EXPECT_EQ(live_block_nodes(), 0);  // the item released its chain
}

// A load that ends normally with fewer blocks than the directory entry
// claims was cut short (or the entry is wrong): the item says so and fails.
// More blocks than the entry claims, or an entry of 0 blocks, is no failure.
TEST_F(FirstFile, TheMenuItemNotesAFileShorterThanItsDirectoryEntry) {
    struct Case {
        int claimed;
        bus_code status;
        const char* shown;
    };
    const Case cases[] = {
        {9, BUS_EOI,  // a note, not a failure
         "loading TWO (9 blocks)\n2\nfile shorter than its directory entry: 2 of 9 blocks\n"},
        {2, BUS_EOI, "loading TWO (2 blocks)\n2\n"},
        {1, BUS_EOI, "loading TWO (1 blocks)\n2\n"},
        {0, BUS_EOI, "loading TWO (0 blocks)\n2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claimed);
        sim::D64Writer writer("SHORT", "SH");
        writer.add_file("TWO", sim::file_prg, std::vector<std::uint8_t>(300, 7));
        writer.image().sector(18, 1)[30] = std::uint8_t(c.claimed);  // the entry's block count
        reference::TempDir dir;
        ASSERT_TRUE(writer.image().save(dir.path / "short.d64"));
        start((dir.path / "short.d64").string());
        read_first_file(8);
        EXPECT_EQ(bus_status(), c.status);
        EXPECT_EQ(text(), c.shown);
        EXPECT_TRUE(all_files_closed());
        EXPECT_EQ(live_block_nodes(), 0);
        TearDown();
    }
}

// A first file whose name holds what the drive reads as syntax ("A,S,W"
// would be an open for writing) is still read, and it is that file.
TEST_F(FirstFile, ANameWithTheDrivesSyntaxInItOpensThatFileForReading) {
    for (const char* name : {"A,S,W", "B:C", "D=E", "F\rG", "H,P,A"}) {
        SCOPED_TRACE(name);
        sim::D64Writer writer("NAMES", "NM");
        const std::vector<std::uint8_t> first(300, 0x11);
        writer.add_file(name, sim::file_prg, first);
        writer.add_file("A", sim::file_prg, std::vector<std::uint8_t>(20, 0x22));
        reference::TempDir dir;
        ASSERT_TRUE(writer.image().save(dir.path / "names.d64"));
        start((dir.path / "names.d64").string());
        Chain chain(load_first_file(8));
        EXPECT_EQ(bus_status(), BUS_EOI);
        EXPECT_EQ(chain_bytes(chain.head), first);
        EXPECT_EQ(drive_message().substr(0, 3), "00,");
        TearDown();
    }
}

TEST_F(FirstFile, AOneByteFileArrivesAsTheDriveSendsIt) {
    sim::D64Writer writer("ONE BYTE", "01");
    const std::uint8_t byte = 0x5A;
    writer.add_file("ONE", sim::file_prg, std::span(&byte, 1));
    reference::TempDir dir;
    ASSERT_TRUE(writer.image().save(dir.path / "one.d64"));
    kestrel_test::DosHarness drive(writer.image());
    drive.open(2, "0:ONE");
    const auto sent = drive.read(2);
    start((dir.path / "one.d64").string());
    Chain chain(load_file("ONE", 8));
    EXPECT_EQ(bus_status(), BUS_EOI);
    EXPECT_EQ(chain_bytes(chain.head), sent.bytes);
}

TEST_F(FirstFile, AFailedOpenStopsAtOnceWithTheKeyboardBackOn) {
    sim::SimOptions options;
    options.no_drive = true;
    start("", options);
    frontend_test::AtnWatch atn(machine().bus(), 0);
    EXPECT_EQ(test::open_channel(8, 2, "0:HELLO"), BUS_NO_DEVICE);
    const int open_falls = atn.falls();
    Chain chain(load_file("HELLO", 8));
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    // The failed OPEN's own commands, and no TALK after them.
    EXPECT_EQ(atn.falls(), 2 * open_falls);
    ASSERT_NE(chain.head, nullptr);
    EXPECT_EQ(chain_lengths(chain.head), std::vector<int>{0});
    EXPECT_EQ(keyboard(), keyboard_off_on);
    EXPECT_TRUE(all_files_closed());
}

TEST_F(FirstFile, OutOfMemoryKeepsTheBlocksReadAndLeavesTheDriveInOrder) {
    start();
    read_directory(8);
    limit_block_nodes(2);
    Chain chain(load_file("HELLO", 8));
    const std::vector<int> two_full = {254, 254};
    EXPECT_EQ(chain_lengths(chain.head), two_full);
    kestrel_test::DosHarness drive(sim::make_demo_disk());
    drive.open(2, "0:HELLO");
    auto file = drive.read(2).bytes;
    file.resize(2 * 254);
    EXPECT_EQ(chain_bytes(chain.head), file);
    EXPECT_EQ(text(), "2\nout of memory\n");
    EXPECT_EQ(keyboard(), keyboard_off_on);
    EXPECT_TRUE(all_files_closed());
    EXPECT_EQ(drive_message().substr(0, 3), "00,");
}

TEST_F(FirstFile, AnErrorInABlockIsShownWithTheCounterBelowIt) {
    start();
    read_directory(8);
    // A broken device holds CLK low from a moment well inside the transfer.
    sim::Bus& bus = machine().bus();
    const int jammer = bus.add_source();
    bus.run_until(machine().now());
    bus.schedule(machine().now() + sim::Nanos(2'500'000'000),
                 [&] { bus.pull(jammer, sim::Line::clk, true); });
    Chain chain(load_file("HELLO", 8));
    EXPECT_EQ(bus_status(), BUS_READ_TIMEOUT);
    const std::vector<int> lengths = chain_lengths(chain.head);
    ASSERT_GE(lengths.size(), 2u);
    EXPECT_EQ(lengths.back(), 0);  // the node appended ahead of the error
    const int blocks = int(lengths.size()) - 1;
    const std::string shown = text();
    const std::string error_line = "Error = 11   ActByte = " + std::to_string(lengths[blocks - 1]);
    // The last full count above, the error line, the failed block's count below it.
    EXPECT_EQ(shown, (blocks > 1 ? std::to_string(blocks - 1) : "") + "\n" + error_line + "\n" +
                         std::to_string(blocks) + "\n");
    EXPECT_EQ(keyboard(), keyboard_off_on);
    EXPECT_TRUE(all_files_closed());
    bus.pull(jammer, sim::Line::clk, false);
}

TEST_F(FirstFile, AFileWhoseChainLoopsIsStoppedAfter683Blocks) {
    sim::D64Writer writer("LOOPING", "LP");
    std::vector<std::uint8_t> data(3 * 254, 0x33);
    const auto first = writer.add_file("LOOP", sim::file_prg, data);
    ASSERT_TRUE(first);
    // The third block links back to the first instead of ending the file.
    auto block = writer.image().sector(first->track, first->sector);
    for (int i = 0; i < 2; i++) block = writer.image().sector(block[0], block[1]);
    block[0] = std::uint8_t(first->track);
    block[1] = std::uint8_t(first->sector);
    reference::TempDir dir;
    ASSERT_TRUE(writer.image().save(dir.path / "loop.d64"));
    start((dir.path / "loop.d64").string());
    Chain chain(load_file("LOOP", 8));
    EXPECT_EQ(bus_status(), STATUS_FILE_TOO_LONG);
    const std::vector<int> lengths = chain_lengths(chain.head);
    EXPECT_EQ(lengths, std::vector<int>(MAX_FILE_BLOCKS, 254));
    EXPECT_EQ(text(), "683\nfile longer than the disk: stopped\n");
    EXPECT_EQ(keyboard(), keyboard_off_on);
    EXPECT_TRUE(all_files_closed());
    EXPECT_EQ(drive_message().substr(0, 3), "00,");
}

}  // namespace
