// The command channel against scripted devices.
#include <gtest/gtest.h>

#include <string>

#include "testkit/sim_pc.h"

namespace {

using sim::ReceivedByte;
using sim::Script;
using test::atn_byte;
using test::SimPc;

std::vector<uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

// A drive's command channel as one script: TALK, 0x6F, the message, UNTALK;
// then the CLOSE sequence (LISTEN, 0xEF, UNLISTEN).
Script status_channel(const std::vector<uint8_t>& message) {
    return Script::talker(message).append(Script::listener(3));
}

class CommandChannel : public test::DriverTest {
  protected:
    std::string read_status(uint16_t size = 81) {
        std::vector<char> text(size, '#');
        read_drive_status(8, text.data(), size);
        return std::string(text.data());
    }
};

TEST_F(CommandChannel, ReadsTheMessageWithoutItsLastByte) {
    auto& drive = pc.attach(status_channel(bytes_of("00, OK,00,00\r")));
    EXPECT_EQ(read_status(), "00, OK,00,00");
    EXPECT_EQ(bus_status(), BUS_EOI);
    pc.settle();
    EXPECT_EQ(drive.received(),
              (std::vector<ReceivedByte>{atn_byte(0x48), atn_byte(0x6F), atn_byte(0x5F),
                                         atn_byte(0x28), atn_byte(0xEF), atn_byte(0x3F)}));
    EXPECT_EQ(file_table[10].file_number, 0);
    EXPECT_EQ(open_files, 0);
}

TEST_F(CommandChannel, TextKeepsOnlyBytesBelow0x7A) {
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        std::string text;
    };
    const Case cases[] = {
        {"high bytes dropped",
         {'A', 0x7A, 0xFF, 0x79, 'B', '\r'},
         "A\x79"
         "B"},
        {"a zero byte ends the text", {'A', 0, 'B', '\r'}, "A"},
        {"only the EOI byte", {'\r'}, ""},
    };
    for (const Case& c : cases) {
        SimPc fresh;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        fresh.attach(status_channel(c.message));
        std::vector<char> text(81, '#');
        read_drive_status(8, text.data(), 81);
        EXPECT_EQ(std::string(text.data()), c.text) << c.name;
        EXPECT_EQ(bus_status(), BUS_EOI) << c.name;
    }
}

// Every message ends with CR: a byte marked as the last that is not the CR
// means the message was cut (a talker slower than the EOI window does it to
// every byte). It is kept, and the read fails.
TEST_F(CommandChannel, AMessageEndingBeforeItsCrIsAFailure) {
    auto& drive = pc.attach(status_channel(bytes_of("73,CBM")));
    EXPECT_EQ(read_status(), "73,CBM");
    EXPECT_EQ(bus_status(), BUS_ENDED_EARLY);
    pc.settle();
    EXPECT_EQ(drive.received().size(), 6u);  // UNTALK and the CLOSE were sent as ever
    EXPECT_EQ(file_table[10].file_number, 0);
}

// What does not fit is dropped, but the message is read to its end.
TEST_F(CommandChannel, TextIsBoundedByTheBuffer) {
    pc.attach(status_channel(bytes_of("73,CBM DOS V2.6 1541,00,00\r")));
    EXPECT_EQ(read_status(6), "73,CB");
    EXPECT_EQ(bus_status(), BUS_EOI);
}

// A buffer of no bytes is never written, yet the message is read to its end.
TEST_F(CommandChannel, ABufferOfSizeZeroIsNotWritten) {
    auto& drive = pc.attach(status_channel(bytes_of("00, OK,00,00\r")));
    char text[2] = {'#', '#'};
    read_drive_status(8, text, 0);
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(text[1], '#');
    EXPECT_EQ(bus_status(), BUS_EOI);
    EXPECT_EQ(seen(drive).size(), 6u);  // TALK, 0x6F, UNTALK and the close
    EXPECT_EQ(file_table[10].file_number, 0);
}

TEST_F(CommandChannel, ADriveThatNeverEndsIsStoppedAfter1024Bytes) {
    std::vector<uint8_t> endless(1100, 'x');
    pc.attach(Script::talker(endless));
    EXPECT_EQ(read_status(), std::string(80, 'x'));
    EXPECT_EQ(bus_status(), BUS_READ_TIMEOUT);
    EXPECT_EQ(file_table[10].file_number, 0);
}

TEST_F(CommandChannel, FileTenAlreadyOpenIsLeftAlone) {
    uint8_t secondary = 3;
    file_open(10, 9, &secondary, "");
    const std::uint64_t accesses = pc.machine().port_accesses();
    EXPECT_EQ(read_status(), "");
    EXPECT_EQ(bus_status(), BUS_FILE_OPEN);
    EXPECT_EQ(pc.machine().port_accesses(), accesses);
    EXPECT_EQ(file_table[10].file_number, 10);
    EXPECT_EQ(file_table[10].device, 9);

    send_drive_command(8, "I");
    EXPECT_EQ(bus_status(), BUS_FILE_OPEN);
    EXPECT_EQ(pc.machine().port_accesses(), accesses);
}

TEST_F(CommandChannel, NoDriveGivesAnEmptyTextAndFreesFileTen) {
    EXPECT_EQ(read_status(), "");
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    EXPECT_EQ(file_table[10].file_number, 0);
    EXPECT_EQ(open_files, 0);
}

// Only a command beginning "UI" or "U." waits about 5 s for the drive's reset.
TEST_F(CommandChannel, CommandsWaitOnlyForAReset) {
    struct Case {
        const char* command;
        bool waits;
    };
    const Case cases[] = {{"UI", true},  {"U.", true},  {"UI-", true}, {"U1", false},
                          {"UJ", false}, {"ui", false}, {"uI", false}, {"U", false}};
    for (const Case& c : cases) {
        SimPc fresh;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        const int length = int(std::string(c.command).size());
        auto& drive = fresh.attach(Script::listener(3 + length).append(Script::listener(3)));
        const host::Ticks start = fresh.ticks();
        send_drive_command(8, c.command);
        const host::Ticks took = fresh.ticks() - start;
        EXPECT_EQ(bus_status(), BUS_OK) << c.command;
        if (c.waits) {
            EXPECT_GE(took, 118u * 198 * 256) << c.command;
        } else {
            EXPECT_LT(took, 100000u) << c.command;
        }
        fresh.settle();
        ASSERT_EQ(drive.received().size(), size_t(6 + length)) << c.command;
        EXPECT_EQ(drive.received()[1], atn_byte(0xFF));
        EXPECT_TRUE(drive.received()[2 + length - 1].eoi);
        EXPECT_EQ(drive.received()[4 + length], atn_byte(0xEF));
    }
}

TEST_F(CommandChannel, EmptyCommandSendsOnlyTheClose) {
    auto& drive = pc.attach(Script::listener(3));
    send_drive_command(8, "");
    EXPECT_EQ(bus_status(), BUS_OK);
    pc.settle();
    EXPECT_EQ(drive.received(),
              (std::vector<ReceivedByte>{atn_byte(0x28), atn_byte(0xEF), atn_byte(0x3F)}));
}

TEST_F(CommandChannel, AFailedOpenSendsNoCloseAndDoesNotWait) {
    const host::Ticks start = pc.ticks();
    send_drive_command(8, "UI");
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    EXPECT_LT(pc.ticks() - start, 100000u);
    EXPECT_EQ(file_table[10].file_number, 0);
}

}  // namespace
