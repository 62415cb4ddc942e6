// The PC screen model: where the cursor is after any output, wrapping at
// column 80, scrolling at row 25, and the clamped cursor moves.
#include "platform/console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace host {
namespace {

// Checks the screen model on its own, with no terminal or pipe. Text goes in one byte at a time
// through put, and the tests then look at the cursor, single cells and whole rows. Columns and
// rows count from 1, and the cursor leaves column 80 as soon as that cell is filled, so it never
// rests past the edge. Every case starts from a new Screen, since output and moves build on what
// came before.
void print(Screen& screen, std::string_view text) {
    // The cast keeps bytes from 0x80 up in the range 0 to 255 where char is signed.
    for (const char c : text) screen.put(static_cast<std::uint8_t>(c));
}

struct CursorCase {
    const char* name;
    // Carries its own length, so a case may hold a NUL in the middle.
    std::string_view text;
    int column;
    int row;
};

class CursorAfterOutput : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorAfterOutput, EndsWhereTheConsoleWould) {
    Screen screen;
    print(screen, GetParam().text);
    EXPECT_EQ(screen.cursor_column(), GetParam().column);
    EXPECT_EQ(screen.cursor_row(), GetParam().row);
}

// Tab stops are columns 1, 9, 17 and so on, and a tab always moves: column 8 goes to 9, but 9 goes
// to 17. In the mixed case the line feeds lead to row 5, the carriage return to column 1, "(1)" to
// column 4 and the tab to 9.
INSTANTIATE_TEST_SUITE_P(
    Screen, CursorAfterOutput,
    ::testing::Values(CursorCase{"PlainText", "abc", 4, 1},
                      CursorCase{"LineFeedGoesToColumnOne", "abc\n", 1, 2},
                      CursorCase{"CarriageReturn", "abc\r", 1, 1},
                      CursorCase{"BackspaceOneLeft", "abc\b", 3, 1},
                      CursorCase{"BackspaceStopsAtColumnOne", "a\b\b\b", 1, 1},
                      CursorCase{"BackspaceDoesNotGoUpARow", "a\n\b", 1, 2},
                      CursorCase{"TabFromColumnOne", "\t", 9, 1},
                      CursorCase{"TabFromColumnEight", "1234567\t", 9, 1},
                      CursorCase{"TabFromATabStop", "12345678\t", 17, 1},
                      CursorCase{"BellMovesNothing", "ab\a", 3, 1},
                      CursorCase{"NulIsACharacter", std::string_view("a\0b", 3), 4, 1},
                      CursorCase{"MixedOutput", "\n\nerror = 5\n\n1541 at LPT1\r(1)\t", 9, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, PrintingInColumn80WrapsToTheNextRow) {
    Screen screen;
    const std::string full_row(79, 'x');
    print(screen, full_row);
    EXPECT_EQ(screen.cursor_column(), 80);
    // put returns true only when the character wrapped the cursor to a new row, which tells the
    // caller a row is full.
    EXPECT_TRUE(screen.put('y'));  // fills column 80
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.cursor_row(), 2);
    EXPECT_FALSE(screen.put('z'));
    EXPECT_EQ(screen.row_text(1), full_row + "y");
    EXPECT_EQ(screen.row_text(2), "z");

    // A line feed right after the wrap makes an empty row, as on the PC.
    Screen exact;
    // The 80th dash already moves to row 2, and the line feed then moves to row 3, leaving row 2
    // empty.
    print(exact, std::string(80, '-') + "\n");
    EXPECT_EQ(exact.cursor_row(), 3);
}

TEST(Screen, TabNearTheRightEdgeBlanksToTheEndAndWraps) {
    Screen screen;
    // The cursor is in column 77, whose next tab stop would be 81, past the edge.
    print(screen, std::string(76, '.'));
    print(screen, "\t");
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.cursor_row(), 2);
    EXPECT_EQ(screen.cell(77, 1), ' ');
    EXPECT_EQ(screen.cell(80, 1), ' ');
}

TEST(Screen, LineFeedOnRow25ScrollsUpAndKeepsTheCursorThere) {
    Screen screen;
    for (int row = 1; row <= 25; ++row) {
        print(screen, "row " + std::to_string(row));
        // No line feed after row 25, so the first scroll comes from the "\nnew" below.
        if (row < 25) print(screen, "\n");
    }
    EXPECT_EQ(screen.cursor_row(), 25);
    print(screen, "\nnew");
    EXPECT_EQ(screen.cursor_row(), 25);
    EXPECT_EQ(screen.cursor_column(), 4);
    EXPECT_EQ(screen.row_text(1), "row 2");
    EXPECT_EQ(screen.row_text(24), "row 25");
    EXPECT_EQ(screen.row_text(25), "new");
}

TEST(Screen, WrapOnTheLastRowScrollsToo) {
    Screen screen;
    screen.move_cursor(1, 25);
    // The 80th 'w' scrolls at once, before "tail" is printed, so the full row is already in row
    // 24.
    print(screen, std::string(80, 'w') + "tail");
    EXPECT_EQ(screen.cursor_row(), 25);
    EXPECT_EQ(screen.row_text(24), std::string(80, 'w'));
    EXPECT_EQ(screen.row_text(25), "tail");
}

TEST(Screen, ProgressCounterOverwritesItsOwnRow) {
    // The file load's counter: move to column 1 of the row above, print the
    // number and a line feed, so it stays on one row.
    Screen screen;
    // Leaves the cursor in row 3 with row 2 blank for the counter. Each pass goes up to row 2, and
    // its line feed comes back to row 3. Nothing clears the old number; it is covered because the
    // numbers never get shorter.
    print(screen, "loading\n\n");
    for (int block = 1; block <= 12; ++block) {
        screen.move_cursor(1, screen.cursor_row() - 1);
        print(screen, std::to_string(block) + "\n");
    }
    EXPECT_EQ(screen.cursor_row(), 3);
    EXPECT_EQ(screen.row_text(2), "12");
}

TEST(Screen, ProgressOnTheLastRowScrollsEarlierLinesUp) {
    Screen screen;
    screen.move_cursor(1, 25);
    const int progress_row = screen.cursor_row();
    // Here the row is fixed at 25, so each line feed scrolls instead of moving down: the first
    // line ends in row 23, the second in row 24. The trailing blanks are missing below because
    // row_text leaves them out.
    for (const char* line : {"T = 1  S = 0   \n", "T = 1  S = 1   \n"}) {
        screen.move_cursor(1, progress_row);
        print(screen, line);
    }
    EXPECT_EQ(screen.row_text(23), "T = 1  S = 0");
    EXPECT_EQ(screen.row_text(24), "T = 1  S = 1");
    EXPECT_EQ(screen.row_text(25), "");
}

TEST(Screen, ClearBlanksEverythingAndHomesTheCursor) {
    Screen screen;
    print(screen, "top\n\n\nfourth row");
    screen.clear();
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.cursor_row(), 1);
    for (int row = 1; row <= Screen::rows; ++row) EXPECT_EQ(screen.row_text(row), "") << row;
}

TEST(Screen, MovesAreClampedToTheScreen) {
    struct Move {
        int column, row, expected_column, expected_row;
    };
    // Column and row are clamped separately: -3, 30 becomes 1, 25.
    for (const Move move : {Move{5, 7, 5, 7}, Move{0, 0, 1, 1}, Move{-3, 30, 1, 25},
                            Move{81, 26, 80, 25}, Move{80, 25, 80, 25}, Move{1000, 1, 80, 1}}) {
        Screen screen;
        screen.move_cursor(move.column, move.row);
        EXPECT_EQ(screen.cursor_column(), move.expected_column) << move.column << "," << move.row;
        EXPECT_EQ(screen.cursor_row(), move.expected_row) << move.column << "," << move.row;
    }
}

TEST(Screen, TextAfterAMoveLandsThereAndOverwrites) {
    Screen screen;
    print(screen, "1541 at LPT1");
    screen.move_cursor(6, 1);
    print(screen, "AT");
    EXPECT_EQ(screen.row_text(1), "1541 AT LPT1");
    EXPECT_EQ(screen.cell(6, 1), 'A');
    screen.move_cursor(80, 3);
    // Filling column 80 wraps to row 4, yet the byte stays in its cell in row 3.
    print(screen, "\xC4");  // any byte is a character: stored as it is
    EXPECT_EQ(screen.cell(80, 3), 0xC4);
    EXPECT_EQ(screen.cursor_row(), 4);
}

}  // namespace
}  // namespace host
