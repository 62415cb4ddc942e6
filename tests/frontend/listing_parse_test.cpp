// The listing parse on byte streams a scripted talker sends: the drive's
// own format, and the lines a damaged disk or a broken drive produces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/directory.h"
#include "testkit/scripted_device.h"
#include "testkit/worked_example_listing.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Record {
    int blocks;
    std::string name;
    std::string type;
    bool operator==(const Record& o) const {
        return blocks == o.blocks && name == o.name && type == o.type;
    }
};

std::ostream& operator<<(std::ostream& o, const Record& r) {
    return o << r.blocks << " [" << r.name << "] [" << r.type << "]";
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) {
    return {s.begin(), s.end()};
}

// The load address and the header line: dummy link, line number 0, text.
Bytes header(const std::string& t) {
    return Bytes{0x01, 0x04, 0x01, 0x01, 0x00, 0x00} + text(t) + Bytes{0};
}
Bytes line(int blocks, const std::string& t) {
    return Bytes{0x01, 0x01, std::uint8_t(blocks & 0xFF), std::uint8_t(blocks >> 8)} + text(t) +
           Bytes{0};
}
const Bytes end_link = {0x00, 0x00};

std::vector<Record> records() {
    std::vector<Record> r;
    for (int i = 0; i < dir_count; i++)
        r.push_back({dir_table[i].blocks, dir_table[i].name, dir_table[i].type});
    return r;
}

class ListingParse : public frontend_test::FrontendTest {
  protected:
    // Reads `stream` as read_directory does once the drive talks on
    // channel 0: two load-address bytes, then the parse.
    void parse(const Bytes& stream) {
        talker_.reset();
        sim::SimOptions options;
        options.no_drive = true;
        start("", options);
        machine().bus().run_until(machine().now());
        talker_ =
            std::make_unique<sim::ScriptedDevice>(machine().bus(), sim::Script::talker(stream));
        bus_talk(8);
        bus_talk_secondary(0xF0);
        ASSERT_EQ(bus_status(), BUS_OK);
        bus_receive_byte();
        bus_receive_byte();
        parse_listing();
    }
    std::unique_ptr<sim::ScriptedDevice> talker_;
};

TEST_F(ListingParse, TheDrivesWorkedExample) {
    // Composed from the drive's listing rules (reference/drive.md): disk
    // "TEST DISK", ID AB; a locked file, an unclosed one, 303 blocks free.
    const Bytes& listing = test_listings::worked_example;
    parse(listing);
    EXPECT_STREQ(dir_header, "\"TEST DISK       \" AB 2A");  // the RVS ON byte is skipped
    const std::vector<Record> want = {{2, "HELLO", "PRG"},
                                      {12, "DATA FILE", "SEQ"},
                                      {345, "ABCDEFGHIJKLMNOP", "PRG<"},
                                      {0, "OPENFILE", "*SEQ"},
                                      {303, "Blocks Free.", ""}};
    EXPECT_EQ(records(), want);
    EXPECT_FALSE(dir_cut);
    EXPECT_EQ(bus_status(), BUS_OK);  // the end link's second byte is never read
}

TEST_F(ListingParse, LinesOfEveryShape) {
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<Record> want;
        const char* header;
        // A byte marked as the last before the end link: the listing is cut.
        int status = BUS_OK;
    };
    const std::string long_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const Case cases[] = {
        {"empty name",
         header("x\"D\" 00 2A") + line(1, "   \"\"    PRG  ") + line(9, "F") + end_link,
         {{1, "", "PRG"}, {9, "Blocks Free.", ""}},
         "\"D\" 00 2A"},
        {"bytes kept as sent inside the quotes; spaces and control bytes dropped after",
         header("x\"D\"") + line(3, " \"A \x01\xC1\x7F\" \x05 S\xA0Q  ") + line(9, "F") + end_link,
         {{3, "A \x01\xC1\x7F", "S\xA0Q"}, {9, "Blocks Free.", ""}},
         "\"D\""},
        {"further quotes after the name toggle nothing; the type takes each byte once",
         header("x\"D\"") + line(2, " \"AB\"C\"D\" PRG") + line(9, "F") + end_link,
         {{2, "AB", "CDPRG"}, {9, "Blocks Free.", ""}},
         "\"D\""},
        {"name, type and header are cut at their size",
         header("x" + long_name + long_name) + line(2, "\"" + long_name + "\" " + long_name) +
             line(9, "F") + end_link,
         {{2, long_name.substr(0, 19), long_name.substr(0, 19)}, {9, "Blocks Free.", ""}},
         "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVW"},
        {"a link whose first byte is 0 ends the listing",
         header("x\"D\"") + line(2, "\"A\" PRG") + Bytes{0x00, 0x07} + line(5, "\"B\" PRG"),
         {{2, "Blocks Free.", ""}},
         "\"D\""},
        {"a disk without files: one free-blocks record",
         header("x\"EMPTY\"") + line(664, "BLOCKS FREE.") + end_link,
         {{664, "Blocks Free.", ""}},
         "\"EMPTY\""},
        {"blocks above 32767 read as the drive sends them, low byte first",
         header("x\"D\"") + line(0xFFFF, "\"A\" PRG") + line(9, "F") + end_link,
         {{-1, "A", "PRG"}, {9, "Blocks Free.", ""}},
         "\"D\""},
        // The talker's last byte comes with EOI: a stop inside a line.
        {"a line that breaks off is counted and named as the last",
         header("x\"D\"") + line(2, "\"A\" PRG") + Bytes{0x01, 0x01, 0x04, 0x00, '"', 'B'},
         {{2, "A", "PRG"}, {4, "Blocks Free.", ""}},
         "\"D\"",
         BUS_ENDED_EARLY},
        {"a stop on a line number leaves that line out",
         header("x\"D\"") + line(2, "\"A\" PRG") + Bytes{0x01, 0x01, 0x04},
         {{2, "Blocks Free.", ""}},
         "\"D\"",
         BUS_ENDED_EARLY},
        {"the end link's first byte marked as the last is still a whole listing",
         header("x\"D\"") + line(2, "\"A\" PRG") + line(9, "F") + Bytes{0x00},
         {{2, "A", "PRG"}, {9, "Blocks Free.", ""}},
         "\"D\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parse(c.stream);
        EXPECT_EQ(records(), c.want);
        EXPECT_STREQ(dir_header, c.header);
        EXPECT_FALSE(dir_cut);
        EXPECT_EQ(bus_status(), c.status);
        TearDown();
    }
}

TEST_F(ListingParse, AStopInsideTheHeaderKeepsTheEarlierRecords) {
    parse(header("x\"OLD\"") + line(7, "\"KEEP\" PRG") + line(9, "F") + end_link);
    // The talker's EOI on the fourth header byte ends the parse there: the
    // listing was cut short, a failure.
    TearDown();
    parse(Bytes{0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 'x', '"', 'N', 'E'});
    EXPECT_STREQ(dir_header, "\"NE");
    const std::vector<Record> want = {{7, "KEEP", "PRG"}, {9, "Blocks Free.", ""}};
    EXPECT_EQ(records(), want);
    EXPECT_EQ(bus_status(), BUS_ENDED_EARLY);
}

// The whole read, from the OPEN to the CLOSE: a listing that ends (EOI)
// already in its load address was cut short too, and fails.
TEST_F(ListingParse, AListingEndingInItsLoadAddressFails) {
    for (const Bytes& sent : {Bytes{0x01}, Bytes{0x01, 0x04}}) {
        talker_.reset();  // before its bus goes with the old desk
        sim::SimOptions options;
        options.no_drive = true;
        start("", options);
        machine().bus().run_until(machine().now());
        // OPEN "$" (LISTEN, 0xF0, "$", UNLISTEN), the talk, then the CLOSE.
        talker_ = std::make_unique<sim::ScriptedDevice>(machine().bus(),
                                                        sim::Script::listener(4)
                                                            .append(sim::Script::talker(sent))
                                                            .append(sim::Script::listener(3)));
        std::strcpy(dir_header, "OLD");
        read_directory(8);
        EXPECT_EQ(bus_status(), BUS_ENDED_EARLY) << sent.size();
        EXPECT_STREQ(dir_header, "OLD");
        EXPECT_TRUE(all_files_closed());
        TearDown();
    }
}

TEST_F(ListingParse, TheTableHoldsAFullDirectoryAndCutsWhatIsBeyond) {
    struct Case {
        int files;
        bool cut;
    };
    for (Case c : {Case{144, false}, Case{145, true}}) {
        Bytes stream = header("x\"FULL\"");
        for (int i = 0; i < c.files; i++)
            stream = stream + line(i, "\"F" + std::to_string(i) + "\" PRG");
        stream = stream + line(0, "BLOCKS FREE.") + end_link;
        parse(stream);
        ASSERT_EQ(dir_count, DIR_TABLE_SIZE) << c.files;
        EXPECT_EQ(dir_cut, c.cut) << c.files;
        EXPECT_EQ(records()[143], (Record{143, "F143", "PRG"}));
        // Only a listing that ended inside the table has its free-blocks line last.
        const Record last = c.cut ? Record{144, "F144", "PRG"} : Record{0, "Blocks Free.", ""};
        EXPECT_EQ(records()[144], last);
        TearDown();
    }
}

}  // namespace
