// What the console writes: the screen's text to a pipe or file, and to a terminal
// the PC screen's look (code page 437 glyphs, cursor sequences, CR LF).
#include <gtest/gtest.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console/terminal.h"
#include "tests/console/console_fds.h"

namespace host {
namespace {

using testing::Pipe;
using testing::Pty;
using testing::read_exactly;
using testing::read_until_quiet;

// Everything a Terminal over a pipe wrote, once it is gone.
std::string piped(const std::function<void(Terminal&)>& session) {
    Pipe input;
    Pipe output;
    {
        Terminal terminal(input.read_end, output.write_end);
        EXPECT_FALSE(terminal.output_is_terminal());
        session(terminal);
    }  // flushed here
    testing::close_fd(output.write_end);
    return read_until_quiet(output.read_end);
}

// Bytes above 127 and control bytes (as a name on a disk may hold them)
// are written as the glyphs the screen shows, in UTF-8, as on a terminal:
// never an escape sequence, never a control byte but the line ends.
TEST(NonTerminalOutput, PlainLinesAreTheScreensGlyphsWithNoEscapes) {
    const std::string printed = std::string("1541 at LPT1\n\xC4\xB3|\x1b", 17) +
                                std::string("\0x\n\n", 4) + "T = 1  S = 0   ";
    EXPECT_EQ(piped([&](Terminal& t) {
                  t.clear();
                  t.print(printed);
              }),
              "1541 at LPT1\n\u2500\u2502|\u2190 x\n\nT = 1  S = 0   ");
    // A name with a terminal's escape sequences in it, and every other byte.
    std::string all = "\x1b[2J\x1b]0;title\x07";
    for (int b = 0; b < 256; b++)
        if (b != '\n' && b != '\r' && b != '\b' && b != '\t' && b != '\a') all += char(b);
    const std::string out = piped([&](Terminal& t) { t.print(all); });
    for (const char c : out) {
        const auto byte = std::uint8_t(c);
        EXPECT_TRUE(byte >= 0x20 || byte == '\n') << int(byte);
    }
    EXPECT_NE(out.find("\u2190[2J\u2190]0;title"), std::string::npos) << out;
}

TEST(NonTerminalOutput, IsTheTextThatStandsOnTheScreen) {
    struct Case {
        const char* name;
        std::function<void(Terminal&)> session;
        std::string expected;
    };
    const Case cases[] = {
        {"CounterOverwritingItselfLeavesItsLastValue",
         [](Terminal& t) {
             t.print("loading HELLO (5 blocks)\n\n");
             for (int block = 1; block <= 12; block++) {
                 t.move_cursor(1, t.screen().cursor_row() - 1);
                 t.print(std::to_string(block) + "\n");
             }
         },
         "loading HELLO (5 blocks)\n12\n"},
        {"ProgressLineInPlaceKeepsItsTrailingBlanks",
         [](Terminal& t) {
             t.print("(5) quit\n\n");
             for (const char* line : {"T = 1  S = 0   \n", "T = 23  S = 10   \n"}) {
                 t.move_cursor(1, 3);
                 t.print(line);
             }
         },
         "(5) quit\n\nT = 23  S = 10   \n"},
        {"ProgressLineOnTheLastRowScrollsEveryLineOut",
         [](Terminal& t) {
             t.move_cursor(1, 25);
             for (const char* line : {"T = 1  S = 0   \n", "T = 1  S = 1   \n"}) {
                 t.move_cursor(1, 25);
                 t.print(line);
             }
         },
         std::string(24, '\n') + "T = 1  S = 0   \nT = 1  S = 1   \n"},
        {"ControlBytesActAsOnTheScreen", [](Terminal& t) { t.print("abc\rX\bY\tZ\a\n"); },
         "Y       Z\n"},  // the tab blanks over "bc", as DOS expands it
        {"RowsThatScrollAwayAreKept",
         [](Terminal& t) {
             for (int i = 1; i <= 40; i++) t.print("line " + std::to_string(i) + "\n");
         },
         [] {
             std::string all;
             for (int i = 1; i <= 40; i++) all += "line " + std::to_string(i) + "\n";
             return all;
         }()},
        {"ARowLongerThanTheScreenBreaksAtColumn80",
         [](Terminal& t) { t.print(std::string(85, '=') + "\n"); },
         std::string(80, '=') + "\n=====\n"},
        {"ClearingStartsTheNextScreenOnANewLine",
         [](Terminal& t) {
             t.print("before");
             t.clear();
             t.print("after\n");
         },
         "before\nafter\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(piped(c.session), c.expected) << c.name;
}

TEST(NonTerminalOutput, WhatWasFlushedStaysAsItWas) {
    // A flush (before every key) gives out the rows so far; the text after
    // it follows on, and nothing is given out twice.
    EXPECT_EQ(piped([](Terminal& t) {
                  t.print("(5) quit\npart");
                  t.flush();
                  t.print(" two\n");
                  t.flush();
                  t.flush();
                  t.print("next\n");
              }),
              "(5) quit\npart two\nnext\n");
}

TEST(NonTerminalOutput, KeepsTheScreenModel) {
    Pipe input;
    Pipe output;
    Terminal terminal(input.read_end, output.write_end);
    terminal.print("loading\n\n");
    terminal.move_cursor(1, terminal.screen().cursor_row() - 1);
    terminal.print("7\n");
    EXPECT_EQ(terminal.screen().cursor_row(), 3);
    EXPECT_EQ(terminal.screen().row_text(2), "7");
}

TEST(NonTerminalOutput, IsFlushedBeforeAKeyIsRead) {
    Pipe input;
    Pipe output;
    Terminal terminal(input.read_end, output.write_end);
    terminal.print("(5) quit\n");
    testing::write_bytes(input.write_end, "5");
    EXPECT_EQ(terminal.read_key(), '5');
    // Still open: the prompt was written because a key was wanted.
    EXPECT_EQ(read_exactly(output.read_end, 9), "(5) quit\n");
}

// A pty whose slave passes bytes through untouched, so the test sees exactly
// what the console wrote.
class TerminalOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        termios settings{};
        ASSERT_EQ(tcgetattr(pty_.slave, &settings), 0);
        cfmakeraw(&settings);
        ASSERT_EQ(tcsetattr(pty_.slave, TCSANOW, &settings), 0);
        terminal_ = std::make_unique<Terminal>(input_.read_end, pty_.slave);
        ASSERT_TRUE(terminal_->output_is_terminal());
    }

    // What the terminal received for one call (written at once, no flush
    // needed on a terminal).
    std::string shown(std::string_view expected_like) {
        return read_exactly(pty_.master, expected_like.size());
    }

    Pipe input_;
    Pty pty_;
    std::unique_ptr<Terminal> terminal_;
};

TEST_F(TerminalOutput, ShowsBytesAbove127AsCodePage437Glyphs) {
    const std::string_view expected =
        "\u2500"   // 0xC4 horizontal line
        "\u2502"   // 0xB3 vertical line
        "\u2588"   // 0xDB full block
        "\u00FC"   // 0x81 u umlaut
        "\u00A0";  // 0xFF no-break space
    terminal_->print("\xC4\xB3\xDB\x81\xFF");
    EXPECT_EQ(shown(expected), expected);
    EXPECT_EQ(terminal_->screen().cell(1, 1), 0xC4);  // the model keeps the byte
    EXPECT_EQ(terminal_->screen().cursor_column(), 6);
}

TEST_F(TerminalOutput, ShowsControlBytesTheConsoleDoesNotActOnAsGlyphs) {
    // An ESC in a disk's file name must not become a terminal command.
    const std::string_view expected = "\u2190\u263A\u2302 ";
    terminal_->print(std::string("\x1b\x01\x7f\0", 4));
    EXPECT_EQ(shown(expected), expected);
    EXPECT_EQ(terminal_->screen().cursor_column(), 5);
}

TEST_F(TerminalOutput, ClearsAndMovesWithAnsiSequences) {
    struct Step {
        std::function<void(Terminal&)> action;
        std::string_view expected;
    };
    const Step steps[] = {
        {[](Terminal& t) { t.clear(); }, "\x1b[2J\x1b[H"},
        {[](Terminal& t) { t.print("ab\ncd\n"); }, "ab\r\ncd\r\n"},
        // From column 1, row 3 to the progress row above, and back across.
        {[](Terminal& t) { t.move_cursor(1, 2); }, "\x1b[1A"},
        {[](Terminal& t) { t.move_cursor(7, 5); }, "\x1b[3B\x1b[6C"},
        {[](Terminal& t) { t.move_cursor(2, 1); }, "\x1b[4A\x1b[5D"},
        {[](Terminal& t) { t.move_cursor(2, 1); }, ""},                    // already there
        {[](Terminal& t) { t.move_cursor(99, 99); }, "\x1b[24B\x1b[78C"},  // clamped to 80, 25
        {[](Terminal& t) { t.print("\r\a\b"); }, "\r\a\b"},
        {[](Terminal& t) { t.print("\t"); }, "        "},  // blanks to column 9, as stored
    };
    for (const Step& step : steps) {
        step.action(*terminal_);
        EXPECT_EQ(shown(step.expected), step.expected);
    }
    EXPECT_EQ(terminal_->screen().cursor_column(), 9);
    EXPECT_EQ(terminal_->screen().cursor_row(), 25);
    // Nothing else was written in between.
    EXPECT_EQ(read_until_quiet(pty_.master, 50), "");
}

TEST_F(TerminalOutput, BreaksTheLineItselfAfterColumn80) {
    // The PC is in the next row at once; a terminal of 80 columns would wait
    // for the next character, and a wider one would not break at all.
    const std::string row(80, '=');
    terminal_->print(row + "\n");
    const std::string expected = row + "\r\n\r\n";
    EXPECT_EQ(shown(expected), expected);
    EXPECT_EQ(terminal_->screen().cursor_row(), 3);
}

}  // namespace
}  // namespace host
