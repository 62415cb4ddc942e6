// Channel 15: the status message, commands as an OPEN name or as data,
// block reads into "#" buffers, resets, and the errors of each.
#include <gtest/gtest.h>

#include "drive/cbmdos/params.h"
#include "drive/disk/d64_writer.h"
#include "drive/disk/demo_disk.h"
#include "testkit/cbmdos_harness.h"

namespace {

using kestrel_test::DosHarness;

// Builds the disk that most tests here read: byte i of sector t/s is t*7 + s*3 + i, kept to eight
// bits, so an expected value can be worked out by hand. For 17/3, byte 0 is 119 + 9 = 128.
sim::D64Image patterned_disk() {
    sim::D64Writer w("BLOCKS", "BK");
    auto& image = w.image();
    // Every sector tells its own number (the BAM and directory excepted).
    for (int t = 1; t <= 35; ++t)
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s) {
            // 18/0 and 18/1 keep what the writer put there, because an OPEN reads the BAM and
            // searches the directory.
            if (t == 18 && s < 2) continue;
            auto d = image.sector(t, s);
            for (int i = 0; i < 256; ++i) d[std::size_t(i)] = std::uint8_t(t * 7 + s * 3 + i);
        }
    // The image belongs to the local writer, so the caller gets a copy that outlives it.
    return image;
}

TEST(StatusChannel, PowerOnMessageThenOkForEver) {
    DosHarness h(patterned_disk());
    const auto first = h.read(15);
    EXPECT_EQ(std::string(first.bytes.begin(), first.bytes.end()), "73,CBM DOS V2.6 1541,00,00\r");
    EXPECT_TRUE(first.eoi);
    // Reading the message uses it up. From then on the channel makes a new OK line for each read.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.status(), "00, OK,00,00\r");
    // The channel stays ready after its EOI: reading on gives OK lines.
    h.dos.secondary(0x6F, false, h.now);
    std::string stream;
    // The OK line is 13 bytes with its CR, so 26 steps take in exactly two lines, and the join
    // between them lies inside the loop.
    for (int i = 0; i < 26; ++i) {
        const auto b = h.dos.talk_byte(h.now);
        ASSERT_TRUE(b.ready);
        stream += char(b.value);
        // EOI must come with the CR and with no other byte, also in the second line.
        EXPECT_EQ(b.eoi, b.value == '\r');
        h.dos.talk_advance(h.now);
    }
    EXPECT_EQ(stream, "00, OK,00,00\r00, OK,00,00\r");
}

TEST(StatusChannel, UntalkMidLineKeepsTheReadPosition) {
    DosHarness h(patterned_disk());
    // The second argument limits the number of bytes taken, which breaks the read off inside the
    // line with 17 bytes still to come.
    EXPECT_EQ(h.read(15, 5).bytes, kestrel_test::bytes_of("73,CB"));
    EXPECT_EQ(h.status(), "M DOS V2.6 1541,00,00\r");
    h.dos.reset(h.now);
    // The order matters: the reset comes first, and clear_status then drops whatever message it
    // left, so the next read is plain OK.
    h.dos.clear_status();
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
}

TEST(Commands, ErrorsAndTheirMessages) {
    struct Case {
        std::string command;
        const char* status;
    };
    // 70 here means that the channel named first is not open. It wins over a missing sector, as
    // "U1 2 0 18" shows, but a fifth parameter is a syntax error (30) before the channel is looked
    // at.
    const std::vector<Case> cases = {
        {"I", "00, OK,00,00\r"},
        {"I0\r", "00, OK,00,00\r"},
        {"X", "31,SYNTAX ERROR,00,00\r"},
        {"U1 5 0 18 0", "70,NO CHANNEL,00,00\r"},  // channel 5 not open
        {"U1 2 0 18 0 5", "30,SYNTAX ERROR,00,00\r"},
        {"U1 2 0 18", "70,NO CHANNEL,00,00\r"},
        {"U2 2 0 18 0", "70,NO CHANNEL,00,00\r"},  // channel 2 not open
        {"B-W 2 0 18 0", "70,NO CHANNEL,00,00\r"},
        {"S0:X", "01, FILES SCRATCHED,00,00\r"},  // nothing to scratch, nothing written
        {"N0:X,XX", "21,READ ERROR,00,00\r"},     // a format on a protected disk
        {"M-X", "31,SYNTAX ERROR,00,00\r"},
        {"M-R\x00", "31,SYNTAX ERROR,00,00\r"},
        {"B-Q", "31,SYNTAX ERROR,00,00\r"},
        {std::string(42, 'I'), "32,SYNTAX ERROR,00,00\r"},
    };
    for (const Case& c : cases) {
        // A new drive for each case, so that no message or channel is carried over from the
        // command before.
        DosHarness h(patterned_disk());
        // Protection has to be on before the command: the answer expected from "N0:X,XX" is that
        // of a protected disk.
        h.dos.set_write_protected(true);
        h.command(c.command);
        EXPECT_EQ(h.status(), c.status) << c.command;
    }
}

// The answers measured on the real firmware, channel 5 open as "#".
TEST(Commands, AnswersAsTheRealDriveGivesThem) {
    struct Case {
        const char* command;
        const char* status;
    };
    // Parameters left out count as zero. "U1 5 0" therefore asks for track 0, which is illegal,
    // while "U1 5 0 1" means sector 0 of track 1 and succeeds. With no channel at all the answer
    // is 70, although channel 5 is open.
    const std::vector<Case> cases = {
        {"U1", "70,NO CHANNEL,00,00\r"},
        {"U1 5", "66,ILLEGAL TRACK OR SECTOR,00,00\r"},
        {"U1 5 0", "66,ILLEGAL TRACK OR SECTOR,00,00\r"},
        {"U1 5 0 1", "00, OK,00,00\r"},
        {"U1 5 0 1 A", "00, OK,00,00\r"},
        {"P", "70,NO CHANNEL,00,00\r"},
        {"I1", "74,DRIVE NOT READY,00,00\r"},
    };
    const auto image = patterned_disk();
    for (const Case& c : cases) {
        DosHarness h(image);
        h.open(5, "#");
        h.command(c.command);
        EXPECT_EQ(h.status(), c.status) << c.command;
    }
    // "U1 5 0 1" reads sector 0 of track 1.
    DosHarness h(image);
    h.open(5, "#");
    h.command("U1 5 0 1");
    const auto want = image.sector(1, 0);
    // U1 sets the pointer to byte 0, so all 256 bytes come back, the first included. B-R differs:
    // it starts at byte 1.
    EXPECT_EQ(h.read(5).bytes, std::vector<std::uint8_t>(want.begin(), want.end()));
}

TEST(Commands, MemoryReadAnswersFromTheBuffersThenTheStatusAgain) {
    const auto image = patterned_disk();
    DosHarness h(image);
    h.open(5, "#");  // buffer 3, at $0600
    h.command("U1 5 0 17 3");
    // The address goes low byte first: $05 $06 is $0605, byte 5 of buffer 3, and the last byte is
    // the count. Bytes 5 and 6 of 17/3 are 133 and 134.
    h.command(std::string("M-R\x05\x06\x02", 6));
    const auto r = h.read(15);
    // The bytes, then a CR that carries EOI, as the real drive answers.
    EXPECT_EQ(r.bytes,
              (std::vector<std::uint8_t>{image.sector(17, 3)[5], image.sector(17, 3)[6], '\r'}));
    EXPECT_TRUE(r.eoi);
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    // No count: one byte. Outside the buffers and the ROM's documented
    // bytes the model holds nothing.
    h.command(std::string("M-R\x00\x10", 5));
    EXPECT_EQ(h.read(15).bytes, (std::vector<std::uint8_t>{0, '\r'}));
    h.command(std::string("M-R\x00\xD0\x02", 6));
    EXPECT_EQ(h.read(15).bytes, (std::vector<std::uint8_t>{0, 0, '\r'}));
}

// The bytes a program tells a 1541 with DOS 2.6 by, as its ROM holds them,
// also when a read runs across the start or the end of a documented run.
TEST(Commands, MemoryReadGivesTheRomsDocumentedBytes) {
    // One drive serves all the cases. That works because each answer is read to its CR before the
    // next command is sent.
    DosHarness h(patterned_disk());
    struct Case {
        std::uint16_t address;
        std::uint8_t count;
        std::vector<std::uint8_t> bytes;
    };
    // The cases test the edges of each run. 18 bytes from $E5B6 end at $E5C7, so three from $E5C6
    // give the last two and then a zero from $E5C8. Likewise $BFFF and $FFF9 begin one byte before
    // a run and start with a zero.
    const Case cases[] = {
        {0xC000, 1, {0x97}},
        {0xBFFF, 3, {0x00, 0x97, 0x00}},
        {0xE5B6,
         18,
         {0x73, 0xC3, 0x42, 0x4D, 0x20, 0x44, 0x4F, 0x53, 0x20, 0x56, 0x32, 0x2E, 0x36, 0x20, 0x31,
          0x35, 0x34, 0xB1}},
        {0xE5C6, 3, {0x34, 0xB1, 0x00}},
        {0xFFFA, 6, {0x01, 0xFF, 0xA0, 0xEA, 0x67, 0xFE}},
        {0xFFF9, 2, {0x00, 0x01}},
    };
    for (const Case& c : cases) {
        const char cmd[] = {'M',          '-', 'R', char(c.address & 0xFF), char(c.address >> 8),
                            char(c.count)};
        // The array has no closing zero and may hold zero bytes, as in the low half of $C000, so
        // its size is passed along.
        h.command(std::string(cmd, sizeof cmd));
        auto want = c.bytes;
        want.push_back('\r');
        EXPECT_EQ(h.read(15).bytes, want) << std::hex << c.address;
    }
}

TEST(Commands, UAloneLosesTheDriveUntilReset) {
    DosHarness h(patterned_disk());
    // The loss shows in the value that command() returns. No status is read here, since a lost
    // drive would not answer.
    EXPECT_EQ(h.command("U"), sim::lost_until_reset);
}

TEST(Commands, CloseAfterPowerOnClearsThePowerOnMessageButNotAnError) {
    for (int sa : {2, 5, 15}) {
        // Nothing has been opened on this drive, so the CLOSE has no channel to end, and yet it
        // still replaces the waiting message with OK.
        DosHarness h(patterned_disk());
        h.close(sa);
        EXPECT_EQ(h.status(), "00, OK,00,00\r") << sa;
    }
    DosHarness kept(patterned_disk());
    kept.close(0);  // not measured: kept
    EXPECT_EQ(kept.status(), "73,CBM DOS V2.6 1541,00,00\r");
    // The failed OPEN leaves its 62 waiting. The CLOSE that follows must not hide it from a
    // program that asks for the status only afterwards.
    DosHarness error(patterned_disk());
    error.open(2, "NO SUCH FILE");
    error.close(2);
    EXPECT_EQ(error.status(), "62, FILE NOT FOUND,00,00\r");
}

TEST(Buffers, FreshHashChannelGivesItsBufferNumberThen254Bytes) {
    DosHarness h(patterned_disk());
    h.open(5, "#");
    const auto r = h.read(5);
    // A new "#" channel starts at offset 1, not 0, so it sends offsets 1 to 255: the buffer number
    // and 254 more bytes. The size is asserted first because the next line indexes the bytes.
    ASSERT_EQ(r.bytes.size(), 255u);
    EXPECT_EQ(r.bytes[0], 3);
    EXPECT_TRUE(r.eoi);
}

TEST(Commands, OpenNameAndDataToChannel15BothRun) {
    DosHarness h(patterned_disk());
    h.open(15, "X");
    EXPECT_EQ(h.status(), "31,SYNTAX ERROR,00,00\r");
    h.open(15, "I");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    h.command("X");
    EXPECT_EQ(h.status(), "31,SYNTAX ERROR,00,00\r");
    // Without EOI the command does not run (it would give 31).
    h.send(0x6F, "X", false);
    // The earlier 31 has already been read, so a 31 here could only come from the unfinished "X".
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
}

TEST(BlockRead, EverySectorReadsBackAsTheImageHoldsIt) {
    const auto image = patterned_disk();
    DosHarness h(image);
    h.open(5, "#");
    // The number of the buffer can be read only before the first U1, which puts a sector in its
    // place. Any of the five buffers, 0 to 4, will do.
    const auto number = h.read(5, 1);
    ASSERT_EQ(number.bytes.size(), 1u);
    EXPECT_LT(number.bytes[0], 5);
    for (int t = 1; t <= 35; ++t)
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s) {
            // One channel serves the whole disk, since each U1 refills the buffer and takes the
            // pointer back to byte 0.
            h.command("U1 5 0 " + std::to_string(t) + " " + std::to_string(s));
            const auto r = h.read(5);
            const auto want = image.sector(t, s);
            // Asserted, so that a broken read stops at the first wrong sector instead of reporting
            // hundreds.
            ASSERT_EQ(r.bytes, std::vector<std::uint8_t>(want.begin(), want.end()))
                << t << "/" << s;
            ASSERT_TRUE(r.eoi);
        }
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
}

TEST(BlockRead, BufferChannelReadsOnAfterEoi) {
    const auto image = patterned_disk();
    DosHarness h(image);
    h.open(5, "#");
    // UA is another spelling of U1, and a colon and commas separate as well as spaces do.
    h.command("UA:5,0,17,3");
    const auto sector = image.sector(17, 3);
    // The limit of 300 is above a sector's 256 bytes, so it is the EOI that ends this read and not
    // the limit.
    auto r = h.read(5, 300);
    ASSERT_EQ(r.bytes.size(), 256u);  // stopped by the EOI on offset 255
    // Reading on (the channel stays ready) wraps to offset 1.
    r = h.read(5, 3);
    EXPECT_EQ(r.bytes, (std::vector<std::uint8_t>{sector[1], sector[2], sector[3]}));
    // B-P moves the pointer; B-R sends bytes 1..N where N is byte 0.
    h.command("B-P 5 250");
    // From offset 250 six bytes are left, 250 to 255.
    EXPECT_EQ(h.read(5).bytes, std::vector<std::uint8_t>(sector.begin() + 250, sector.end()));
    h.command("B-R 5 0 17 3");
    r = h.read(5);
    // Byte 0 of 17/3 is 128, so B-R sends bytes 1 to 128 with EOI on the last. A zero there would
    // stand for 255.
    const std::size_t n = sector[0] ? sector[0] : 255;
    EXPECT_EQ(r.bytes, std::vector<std::uint8_t>(sector.begin() + 1,
                                                 sector.begin() + std::ptrdiff_t(n) + 1));
    EXPECT_TRUE(r.eoi);
}

TEST(BlockRead, WritesToTheBufferReadBack) {
    DosHarness h(patterned_disk());
    h.open(5, "#");
    // $65 is secondary 5 and true makes the drive the listener, so the bytes that follow go into
    // the buffer.
    h.dos.secondary(0x65, true, h.now);
    ASSERT_TRUE(h.dos.can_listen());
    for (std::uint8_t b : {0xAA, 0xBB, 0xCC}) h.dos.receive(b, b == 0xCC, h.now);
    // Ends the transfer before the command channel is addressed.
    h.dos.idle(h.now);
    // On a new channel the first byte written lands at offset 1. After three bytes the pointer has
    // moved on, so it must be set back to read them.
    h.command("B-P 5 1");
    EXPECT_EQ(h.read(5, 3).bytes, (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
}

TEST(BlockRead, IllegalTrackSectorDriveAndBadSectors) {
    auto w = sim::D64Writer("BAD", "00");
    // The cases below show how each error byte is reported: 5 as 23, 2 as 20, 3 as 21, 9 as 27, 11
    // as 29 and 15 as 74.
    w.set_error(20, 5, 0x05);
    w.set_error(20, 6, 0x02);
    w.set_error(20, 7, 0x03);
    w.set_error(20, 8, 0x09);
    w.set_error(20, 9, 0x0B);
    w.set_error(20, 10, 0x0F);
    w.set_error(20, 11, 0x08);  // write protect: reads fine
    struct Case {
        const char* command;
        const char* status;
    };
    // The first four lie just outside the disk: tracks run from 1 to 35, track 18 has sectors 0 to
    // 18 and track 17 has 0 to 20. Messages about a sector carry its numbers, but 70 for the
    // closed channel 14 gives 00,00.
    const std::vector<Case> cases = {
        {"U1 5 0 0 0", "66,ILLEGAL TRACK OR SECTOR,00,00\r"},
        {"U1 5 0 36 0", "66,ILLEGAL TRACK OR SECTOR,36,00\r"},
        {"U1 5 0 18 19", "66,ILLEGAL TRACK OR SECTOR,18,19\r"},
        {"U1 5 0 17 21", "66,ILLEGAL TRACK OR SECTOR,17,21\r"},
        {"U1 5 1 17 0", "74,DRIVE NOT READY,17,00\r"},
        {"U1 5 0 20 5", "23,READ ERROR,20,05\r"},
        {"U1 5 0 20 6", "20,READ ERROR,20,06\r"},
        {"U1 5 0 20 7", "21,READ ERROR,20,07\r"},
        {"U1 5 0 20 8", "27,READ ERROR,20,08\r"},
        {"U1 5 0 20 9", "29, DISK ID MISMATCH,20,09\r"},
        {"U1 5 0 20 10", "74,DRIVE NOT READY,20,10\r"},
        {"U1 5 0 20 11", "00, OK,00,00\r"},
        {"U1 14 0 20 11", "70,NO CHANNEL,00,00\r"},
    };
    for (const Case& c : cases) {
        DosHarness h(w.image());
        h.open(5, "#");
        h.command(c.command);
        EXPECT_EQ(h.status(), c.status) << c.command;
    }
}

TEST(BlockParams, ParsedAsTheDriveParsesThem) {
    struct Case {
        const char* command;
        // No value means the line is refused for having too many parameters. An empty list is a
        // valid line without any.
        std::optional<std::vector<int>> values;
    };
    // A character counts as its code less that of '0', so "1:" is 1*10 + 10 = 20. The literal with
    // \x1d is split because the 0 after it would otherwise be taken into the escape.
    const std::vector<Case> cases = {
        {"U1 5 0 18 0", std::vector<int>{5, 0, 18, 0}},
        {"U1:5,0,18,0", std::vector<int>{5, 0, 18, 0}},
        {"B-R 5 0 35 16", std::vector<int>{5, 0, 35, 16}},
        {"U1 5 0 0018 1234", std::vector<int>{5, 0, 18, 234}},  // the last three digits
        {"U1 5\x1d"
         "0,,  7 ;",
         std::vector<int>{5, 0, 7, 11}},                 // ';' is digit 11
        {"U1 5 0 18X3", std::vector<int>{5, 0, 18, 3}},  // the ending character is skipped
        {"U1:5,0,1:,0", std::vector<int>{5, 0, 20, 0}},  // ':' is digit 10
        {"U1 1 2 3 4 5", std::nullopt},
        {"U1 5 A", std::vector<int>{5}},  // a letter ends the parameters
        {"U1 5 0 1 A", std::vector<int>{5, 0, 1}},
        {"U1", std::vector<int>{}},
    };
    for (const Case& c : cases) {
        const auto p = sim::parse_block_params(c.command);
        ASSERT_EQ(p.has_value(), c.values.has_value()) << c.command;
        if (!p) continue;
        // Only the first count entries are compared, as the ones behind them were not given in the
        // command.
        EXPECT_EQ(std::vector<int>(p->values.begin(), p->values.begin() + p->count), *c.values)
            << c.command;
    }
}

TEST(Buffers, HashTakesFreeBuffersUntilNoChannel) {
    DosHarness h(patterned_disk());
    // The BAM, read by the first OPEN, holds one of the five buffers.
    h.open(2, "#0");
    EXPECT_EQ(h.read(2, 1).bytes, std::vector<std::uint8_t>{0});
    h.open(3, "#0");  // taken
    EXPECT_EQ(h.status(), "70,NO CHANNEL,00,00\r");
    // There is no buffer 9, and the answer is the same as for one that is taken.
    h.open(3, "#9");
    EXPECT_EQ(h.status(), "70,NO CHANNEL,00,00\r");
    // With the BAM and buffer 0 in use, three of the five are left. These three OPENs take them,
    // so the next one fails until a CLOSE gives one back.
    h.open(3, "#");
    h.open(4, "#");
    h.open(5, "#");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    h.open(6, "#");
    EXPECT_EQ(h.status(), "70,NO CHANNEL,00,00\r");
    h.close(3);
    h.open(6, "#");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
}

TEST(Reset, UiIsWarmUColonIsColdAndBothCloseEverything) {
    DosHarness h(patterned_disk());
    h.open(5, "#");
    h.command("UI");
    EXPECT_EQ(h.last_reset, sim::ResetKind::warm);
    EXPECT_EQ(h.status(), "73,CBM DOS V2.6 1541,00,00\r");
    EXPECT_TRUE(h.read(5).bytes.empty());
    // Opened again, so that the cold reset also has a channel to close.
    h.open(5, "#");
    h.command("U:");
    EXPECT_EQ(h.last_reset, sim::ResetKind::cold);
    EXPECT_EQ(h.status(), "73,CBM DOS V2.6 1541,00,00\r");
    EXPECT_TRUE(h.read(5).bytes.empty());
    h.command("UJ");
    EXPECT_EQ(h.last_reset, sim::ResetKind::cold);
    h.command("U9");
    EXPECT_EQ(h.last_reset, sim::ResetKind::warm);
}

TEST(Reset, UiPlusAndMinusSetTheSpeedFlagOnly) {
    DosHarness h(patterned_disk());
    EXPECT_FALSE(h.dos.fast_serial());
    h.command("UI-");
    EXPECT_EQ(h.last_reset, sim::ResetKind::none);
    EXPECT_TRUE(h.dos.fast_serial());
    // OK instead of the 73 message is a second sign that no reset took place.
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    h.command("UI");  // a warm reset keeps it
    EXPECT_TRUE(h.dos.fast_serial());
    h.command("UI+");
    EXPECT_FALSE(h.dos.fast_serial());
    // The flag is set once more so that the direct reset has something to clear. Unlike "UI", that
    // reset does not keep it.
    h.command("UI-");
    h.dos.reset(h.now);
    EXPECT_FALSE(h.dos.fast_serial());
}

TEST(Secondaries, CloseUnderTalkAndBitFour) {
    DosHarness h(sim::make_demo_disk());
    h.open(2, "HELLO");
    // $72 is $62: bit 4 is ignored.
    EXPECT_EQ(h.read_with(0x72, 2).bytes.size(), 2u);
    // TALK + CLOSE closes, and then there is nothing to send.
    EXPECT_TRUE(h.read_with(0xE2).bytes.empty());
    EXPECT_TRUE(h.read(2).bytes.empty());
    // A listener with no channel behind it is refused.
    h.dos.secondary(0x63, true, h.now);
    EXPECT_FALSE(h.dos.can_listen());
    // Channel 15 needs no OPEN before it listens.
    h.dos.secondary(0x6F, true, h.now);
    EXPECT_TRUE(h.dos.can_listen());
}

}  // namespace
