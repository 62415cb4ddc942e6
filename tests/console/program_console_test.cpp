// The console functions of platform.h, over the program's console.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/terminal.h"
#include "platform/platform.h"
#include "tests/console/console_fds.h"

namespace host {
namespace {

using testing::Pipe;
using testing::read_until_quiet;
using testing::write_bytes;

// Drives the console functions with one pipe as the keyboard and another as the terminal. Each
// test prints or reads keys, then checks either the bytes that reached the output pipe or the
// screen model behind the console. The pipes belong to the fixture and close only after TearDown
// has closed the console that uses them. A test that calls output() closes the console early, so
// TearDown's second close must do no harm.
class ProgramConsole : public ::testing::Test {
  protected:
    void SetUp() override { replace_program_console(input_.read_end, output_.write_end); }
    void TearDown() override { close_program_console(); }

    // Everything written, once the console is gone.
    std::string output() {
        close_program_console();
        // With the last write end closed, the read below stops at the end of the pipe instead of
        // waiting out its quiet time.
        testing::close_fd(output_.write_end);
        return read_until_quiet(output_.read_end);
    }

    Pipe input_;
    Pipe output_;
};

TEST_F(ProgramConsole, PrintfFormatsAnyLengthAndAnyByte) {
    const std::string name(1000, 'n');
    console_printf("%s|%i|%x|%c|", name.c_str(), -42, 0x37a, 0);
    console_printf("%s", "");
    console_printf("%i\n", 12);
    // The screen holds 80 columns: the long line goes on in the next rows.
    std::string printed = name;
    // 1000 + 13 characters: twelve full rows and a last one of 53, each ended by a line feed in
    // the output.
    printed.append("|-42|37a| |12");  // the NUL shows as the screen does: a blank
    std::string shown;
    for (std::size_t at = 0; at < printed.size(); at += 80) {
        shown.append(printed, at, 80);
        shown.push_back('\n');
    }
    EXPECT_EQ(output(), shown);
}

TEST_F(ProgramConsole, CursorRowFollowsOutputClearAndMoves) {
    console_clear();
    EXPECT_EQ(console_cursor_row(), 1);
    console_printf("(1) directory\n(2) read first file of the disk\n");
    EXPECT_EQ(console_cursor_row(), 3);
    console_printf("%s", std::string(85, '*').c_str());  // wraps into row 4
    EXPECT_EQ(console_cursor_row(), 4);
    console_move_cursor(1, console_cursor_row() - 1);
    EXPECT_EQ(console_cursor_row(), 3);
    console_move_cursor(1, 40);
    EXPECT_EQ(console_cursor_row(), 25);
    // Scrolls by one, so the stars of row 3 are found in row 2.
    console_printf("\n");
    EXPECT_EQ(console_cursor_row(), 25);
    EXPECT_EQ(program_console().screen().row_text(2), std::string(80, '*'));  // scrolled up
    console_clear();
    EXPECT_EQ(console_cursor_row(), 1);
}

TEST_F(ProgramConsole, ReadKeyShowsThePromptAndEndsInTheQuitKey) {
    write_bytes(input_.write_end, "1\x1b[B");
    // Once the four bytes are used up the input has ended, and each further read gives '5'.
    testing::close_fd(input_.write_end);
    console_printf("(5) quit\n");
    EXPECT_EQ(console_read_key(), '1');
    EXPECT_EQ(testing::read_exactly(output_.read_end, 9), "(5) quit\n");
    EXPECT_EQ(console_read_key(), 0);
    EXPECT_EQ(console_read_key(), 0x50);
    EXPECT_EQ(console_read_key(), '5');
    EXPECT_EQ(console_read_key(), '5');
}

}  // namespace
}  // namespace host
