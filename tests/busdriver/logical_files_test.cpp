// Logical files against scripted devices.
#include <gtest/gtest.h>

#include "testkit/sim_pc.h"

namespace {

using sim::Line;
using sim::ReceivedByte;
using sim::Script;
using test::atn_byte;
using test::data_byte;
using test::SimPc;

// Drives the file calls (open, close, lookup, get, read, write) on a simulated PC and checks three
// things: the status code, the driver's globals file_table and open_files, and the bytes an
// attached script received. Many tests first open a file with an empty name, which fills its slot
// without bus traffic, and only then attach a device, so the script meets just the call under
// test. Rows that share one PC call bus_init between them to free the slots of the row before.
class LogicalFiles : public test::DriverTest {
  protected:
    // Writes the table directly instead of calling file_open, so a full table costs no checks.
    // Slot i holds file number i, so slot 3 becomes {3, 0x63, 8}. Slots above count keep their old
    // contents, so bus_init has to run first.
    static void fill_slots(int count) {
        for (int i = 1; i <= count; i++) file_table[i] = {uint8_t(i), uint8_t(0x60 | i), 8};
        open_files = uint8_t(count);
    }
};

// The refusals come in a fixed order and none of them touches the bus.
TEST_F(LogicalFiles, OpenChecksInOrderAndSendsNothingWhenItRefuses) {
    // Most rows break several rules at once, and the status shows which check came first. Number 0
    // with ten files open and secondary 0x80 could fail in three ways, but must report the bad
    // number.
    struct Case {
        const char* name;
        uint8_t file_number;
        int already_open;  // slots 1..n filled
        uint8_t secondary;
        int16_t status;
        // The caller's byte changes only if the checks get as far as the secondary: 0x80 | 0x60 =
        // 0xE0 in the last row, untouched in the others.
        uint8_t byte_after;
    };
    const Case cases[] = {
        {"number 0 beats ten open", 0, 10, 0x80, BUS_BAD_FILE_NUMBER, 0x80},
        {"above 15", 16, 0, 2, BUS_BAD_FILE_NUMBER, 2},
        {"open number beats ten open", 3, 10, 0x80, BUS_FILE_OPEN, 0x80},
        {"ten open beats the secondary", 12, 10, 0x80, BUS_TOO_MANY_FILES, 0x80},
        {"bad secondary, after the OR with 0x60", 12, 9, 0x80, BUS_BAD_SECONDARY, 0xE0},
    };
    for (const Case& c : cases) {
        bus_init(1, 1);
        fill_slots(c.already_open);
        // The mask keeps the index inside the table for the out-of-range number: 16 & 15 looks at
        // slot 0.
        const file_slot before = file_table[c.file_number & 15];
        uint8_t secondary = c.secondary;
        // Taken after bus_init, which accesses ports itself, so that an equal count later means
        // the open touched none.
        const std::uint64_t accesses = pc.machine().port_accesses();
        file_open(c.file_number, 8, &secondary, "NAME");
        EXPECT_EQ(bus_status(), c.status) << c.name;
        EXPECT_EQ(secondary, c.byte_after) << c.name;
        EXPECT_EQ(open_files, c.already_open) << c.name;
        EXPECT_EQ(file_table[c.file_number & 15].file_number, before.file_number) << c.name;
        EXPECT_EQ(file_table[c.file_number & 15].secondary, before.secondary) << c.name;
        EXPECT_EQ(pc.machine().port_accesses(), accesses) << c.name;
    }
}

TEST_F(LogicalFiles, TenFilesOpenAndTheEleventhIsRefused) {
    for (uint8_t n = 1; n <= 10; n++) {
        uint8_t secondary = n;
        file_open(n, 8, &secondary, "");
        ASSERT_EQ(bus_status(), BUS_OK);
    }
    EXPECT_EQ(open_files, 10);
    uint8_t secondary = 11;
    file_open(11, 8, &secondary, "");
    EXPECT_EQ(bus_status(), BUS_TOO_MANY_FILES);
    // Number 11 is valid in itself; the limit is on how many files are open, not on the highest
    // number.
    EXPECT_EQ(file_table[11].file_number, 0);
}

TEST_F(LogicalFiles, EmptyNameFillsTheSlotAndTheCloseStillGoesOut) {
    uint8_t secondary = 2;
    const std::uint64_t accesses = pc.machine().port_accesses();
    // Without a name the open is table work only, so it succeeds although no drive is attached
    // yet.
    file_open(5, 9, &secondary, "");
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_EQ(pc.machine().port_accesses(), accesses);
    EXPECT_EQ(secondary, 0x62);  // the DATA byte
    EXPECT_EQ(file_table[5].file_number, 5);
    EXPECT_EQ(file_table[5].secondary, 0x62);
    EXPECT_EQ(file_table[5].device, 9);

    // Three bytes make up the close: LISTEN 0x20 + 9 = 0x29, CLOSE 0xE0 + 2 = 0xE2, and UNLISTEN
    // 0x3F.
    auto& drive = pc.attach(Script::listener(3));
    file_close(5);
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_EQ(seen(drive),
              (std::vector<ReceivedByte>{atn_byte(0x29), atn_byte(0xE2), atn_byte(0x3F)}));
    EXPECT_EQ(file_table[5].file_number, 0);
    EXPECT_EQ(open_files, 0);
}

TEST_F(LogicalFiles, OpenWithANameSendsTheOpenByteAndKeepsTheDataByte) {
    // The three bytes share the low four bits of the channel and differ in the high ones: channel
    // 2 gives 0xF2 to open, 0x62 for data and 0xE2 to close.
    struct Case {
        uint8_t secondary, open_byte, data_byte, close_byte;
    };
    for (Case c : {Case{2, 0xF2, 0x62, 0xE2}, Case{15, 0xFF, 0x6F, 0xEF}}) {
        bus_init(1, 1);
        // The first script takes the open's five bytes (LISTEN, OPEN, 'A', 'B', UNLISTEN), the
        // appended one the three of the close.
        auto& drive = pc.attach(Script::listener(5).append(Script::listener(3)));
        uint8_t secondary = c.secondary;
        file_open(8, 8, &secondary, "AB");
        EXPECT_EQ(bus_status(), BUS_OK);
        // The caller's variable ends up with the OPEN byte while the table holds the DATA byte, so
        // the two must not be taken for each other after an open with a name.
        EXPECT_EQ(secondary, c.open_byte);
        EXPECT_EQ(file_table[8].secondary, c.data_byte);
        file_close(8);
        EXPECT_EQ(bus_status(), BUS_OK);
        EXPECT_EQ(seen(drive),
                  (std::vector<ReceivedByte>{atn_byte(0x28), atn_byte(c.open_byte), data_byte('A'),
                                             data_byte('B', true), atn_byte(0x3F), atn_byte(0x28),
                                             atn_byte(c.close_byte), atn_byte(0x3F)}));
    }
}

TEST_F(LogicalFiles, ListenFailuresOfAnOpen) {
    struct Case {
        const char* name;
        bool device;  // answers ATN, but never gets ready for data
        int16_t status;
    };
    for (Case c : {Case{"refused", true, BUS_OPEN_REFUSED}, Case{"absent", false, BUS_NO_DEVICE}}) {
        SimPc fresh;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        if (c.device) fresh.attach(Script().answer_attention());
        uint8_t secondary = 3;
        file_open(3, 8, &secondary, "X");
        EXPECT_EQ(bus_status(), c.status) << c.name;
        EXPECT_EQ(secondary, 0x63) << c.name;  // no OPEN bit: the LISTEN failed
        EXPECT_EQ(file_table[3].file_number, 0) << c.name;
        EXPECT_EQ(open_files, 0) << c.name;
        // ATN has to be let go on failure too; while it is low, devices take what is sent as
        // commands.
        EXPECT_FALSE(SimPc::pc_pulls_atn()) << c.name;
    }
}

// A drive that takes LISTEN (and the OPEN byte) and then stops getting ready
// for data: the OPEN is cleaned up with UNLISTEN and UNTALK, the caller sees
// the failure, and no table entry is left. The rest of a name cut short is
// not sent (its held byte would carry EOI, ending the name there).
TEST_F(LogicalFiles, AFailedOpenIsUnaddressedAndLeavesNoEntry) {
    struct Case {
        const char* name;
        // With 1 the drive takes only LISTEN and stalls on the OPEN byte; with 2 it takes both and
        // stalls on 'X'.
        int taken;  // bytes acknowledged before the drive stalls
        const char* file_name;
        uint8_t secondary_after;
    };
    for (Case c : {Case{"OPEN byte", 1, "XY", 0xF3}, Case{"name byte", 2, "XY", 0xF3}}) {
        SimPc fresh;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        // Shortens the wait for the stalled drive. It must follow bus_init, which measures and
        // overwrites timeout_count.
        timeout_count = 200;
        Script drive;
        drive.answer_attention();
        for (int i = 0; i < c.taken; i++) drive.receive_byte();
        // Holds DATA (not ready) until the failure's release, then takes the
        // abort's UNLISTEN and UNTALK.
        drive.wait_high(Line::atn);
        // One round for each of the two bytes: the script expects ATN to be pulled and released
        // separately for UNLISTEN and UNTALK.
        for (int i = 0; i < 2; i++) {
            drive.wait_low(Line::atn).wait_low(Line::clk).receive_byte().wait_high(Line::atn);
        }
        drive.release_all();
        auto& device = fresh.attach(drive);
        uint8_t secondary = 3;
        file_open(3, 8, &secondary, c.file_name);
        EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT) << c.name;
        // LISTEN went through in both rows, so the OPEN bits are already in the caller's byte,
        // even where the OPEN byte itself was never acknowledged.
        EXPECT_EQ(secondary, c.secondary_after) << c.name;
        EXPECT_EQ(file_table[3].file_number, 0) << c.name;
        EXPECT_EQ(open_files, 0) << c.name;
        fresh.settle();
        // A stall on the OPEN byte gives 0x28, 0x3F, 0x5F; a stall on the name adds 0xF3 after
        // 0x28. No name byte appears in either list.
        std::vector<ReceivedByte> want{atn_byte(0x28)};
        if (c.taken > 1) want.push_back(atn_byte(0xF3));
        want.push_back(atn_byte(0x3F));
        want.push_back(atn_byte(0x5F));
        EXPECT_EQ(device.received(), want) << c.name;
        EXPECT_FALSE(SimPc::pc_pulls_atn()) << c.name;
    }
}

TEST_F(LogicalFiles, CloseFreesTheSlotEvenWhenTheDriveDoesNotAnswer) {
    uint8_t secondary = 2;
    file_open(2, 8, &secondary, "");
    // Nothing is attached, so the close fails on the bus. The slot is freed all the same, or the
    // number would stay taken for good.
    file_close(2);
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    EXPECT_EQ(file_table[2].file_number, 0);
    EXPECT_EQ(open_files, 0);
}

TEST_F(LogicalFiles, CloseAndLookupOfFilesThatAreNotOpen) {
    // 4 is a valid number that is not open; 16 and 200 lie above the highest number, 15. Close
    // treats them alike as nothing to do, while lookup reports an error.
    for (uint8_t n : {4, 16, 200}) {
        const std::uint64_t accesses = pc.machine().port_accesses();
        file_close(n);
        EXPECT_EQ(bus_status(), BUS_OK) << int(n);
        EXPECT_EQ(pc.machine().port_accesses(), accesses);
        // Starting from 1 shows that a failed lookup writes zeros to both outputs rather than
        // leaving them alone.
        uint8_t device = 1, secondary = 1;
        file_lookup(n, &device, &secondary);
        EXPECT_EQ(bus_status(), BUS_FILE_NOT_OPEN) << int(n);
        EXPECT_EQ(device, 0);
        EXPECT_EQ(secondary, 0);
    }
    EXPECT_EQ(open_files, 0);
}

TEST_F(LogicalFiles, WriteSendsTheLastByteWithEoiInsideUnlisten) {
    struct Case {
        std::vector<uint8_t> data;
        std::vector<ReceivedByte> expected;
    };
    const Case cases[] = {
        {{'X'}, {atn_byte(0x28), atn_byte(0x62), data_byte('X', true), atn_byte(0x3F)}},
        {{'X', 'Y'},
         {atn_byte(0x28), atn_byte(0x62), data_byte('X'), data_byte('Y', true), atn_byte(0x3F)}},
        {{}, {atn_byte(0x28), atn_byte(0x62), atn_byte(0x3F)}},
    };
    for (const Case& c : cases) {
        // Frees slot 2 from the row before; without it the open would be refused with
        // BUS_FILE_OPEN.
        bus_init(1, 1);
        uint8_t secondary = 2;
        file_open(2, 8, &secondary, "");
        // The script takes exactly as many bytes as the row expects, for two data bytes 2 + 2 + 1
        // = 5. An empty write still addresses the drive and sends UNLISTEN.
        auto& drive = pc.attach(Script::listener(int(c.expected.size())));
        file_write(2, c.data.data(), uint16_t(c.data.size()));
        EXPECT_EQ(bus_status(), BUS_OK);
        EXPECT_EQ(seen(drive), c.expected);
    }
}

TEST_F(LogicalFiles, WriteKeepsTheStatusOfAFailedDataByte) {
    uint8_t secondary = 2;
    file_open(2, 8, &secondary, "");
    // Takes LISTEN, the DATA byte and one data byte, then lets go.
    Script script;
    script.answer_attention().receive_byte().receive_byte().receive_byte();
    auto& drive = pc.attach(script.delay(200'000).release_all());
    const uint8_t data[] = {'a', 'b', 'c', 'd'};
    file_write(2, data, sizeof data);
    // Nobody acknowledged 'b'; 'c' and 'd' never went, and UNLISTEN's own
    // failure does not replace the code.
    EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT);
    // The three are 0x28, 0x62 and 'a'.
    EXPECT_EQ(seen(drive).size(), 3u);
    EXPECT_EQ(out_pending, 0);
}

TEST_F(LogicalFiles, WriteToAFileThatIsNotOpenSendsNothing) {
    const std::uint64_t accesses = pc.machine().port_accesses();
    const uint8_t data[] = {1};
    file_write(7, data, 1);
    EXPECT_EQ(bus_status(), BUS_FILE_NOT_OPEN);
    EXPECT_EQ(pc.machine().port_accesses(), accesses);
}

TEST_F(LogicalFiles, ReadReturnsWhatItStored) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint16_t count;
        uint16_t result;
        // The count alone does not show the end of the file: three bytes come back both when more
        // follow and when the file ends there, and only BUS_EOI tells them apart.
        int16_t status;
    };
    const Case cases[] = {
        {"file ends first", {1, 2}, 3, 2, BUS_EOI},
        {"more data follows", {1, 2, 3, 4, 5}, 3, 3, BUS_OK},
        {"exactly the file", {7, 8, 9}, 3, 3, BUS_EOI},
    };
    for (const Case& c : cases) {
        SimPc fresh;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        uint8_t secondary = 2;
        file_open(2, 8, &secondary, "");
        fresh.attach(Script::talker(c.file));
        // Larger than any count used and zeroed, so that buffer[result] exists and a stray store
        // shows; the file bytes are all nonzero.
        uint8_t buffer[8] = {};
        EXPECT_EQ(file_read(2, buffer, c.count), c.result) << c.name;
        EXPECT_EQ(bus_status(), c.status) << c.name;
        for (uint16_t i = 0; i < c.result; i++) EXPECT_EQ(buffer[i], c.file[i]) << c.name;
        EXPECT_EQ(buffer[c.result], 0) << c.name;  // nothing stored past the result
    }
}

TEST_F(LogicalFiles, GetKeepsEoiAcrossItsUntalk) {
    uint8_t secondary = 2;
    file_open(2, 8, &secondary, "");
    auto& drive = pc.attach(Script::talker({0x99}));
    EXPECT_EQ(file_get(2), 0x99);
    // An UNTALK that succeeds must not replace BUS_EOI, or the caller would not learn that this
    // was the last byte.
    EXPECT_EQ(bus_status(), BUS_EOI);
    EXPECT_EQ(seen(drive),
              (std::vector<ReceivedByte>{atn_byte(0x48), atn_byte(0x62), atn_byte(0x5F)}));
}

TEST_F(LogicalFiles, GetAndReadStopAtTheFirstFailedStep) {
    uint8_t buffer[4] = {9, 9, 9, 9};
    const std::uint64_t accesses = pc.machine().port_accesses();
    EXPECT_EQ(file_get(6), 0);
    EXPECT_EQ(bus_status(), BUS_FILE_NOT_OPEN);
    EXPECT_EQ(file_read(6, buffer, 4), 0);
    EXPECT_EQ(bus_status(), BUS_FILE_NOT_OPEN);
    EXPECT_EQ(pc.machine().port_accesses(), accesses);
    EXPECT_EQ(buffer[0], 9);

    uint8_t secondary = 6;
    // Fills the slot without needing a drive, so the calls below pass the table check and fail one
    // step later, on the bus.
    file_open(6, 8, &secondary, "");
    EXPECT_EQ(file_read(6, buffer, 4), 0);  // no drive: the TALK fails
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    // A returned 0 could also be a data byte, so only the status tells a failed get from a good
    // one.
    EXPECT_EQ(file_get(6), 0);
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
}

}  // namespace
