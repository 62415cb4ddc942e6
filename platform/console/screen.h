// The PC's 80 x 25 text screen as the program sees it: a grid of character
// bytes and a cursor that follows every byte printed, the way the BIOS
// teletype output moves it. The console keeps this model whatever its output
// is (a terminal, a pipe, a file), so the cursor row can always be read back.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

class Screen;

// Told about each row that scrolls off the top, while it is still there.
class ScrollWatcher {
  public:
    virtual void row_leaving(const Screen& screen) = 0;

  protected:
    ~ScrollWatcher() = default;
};

class Screen {
  public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;

    // Blank, cursor in the top-left corner.
    Screen();

    // Blanks every cell and homes the cursor.
    void clear();

    // 1-based column and row; values off the screen are clamped to its edge.
    void move_cursor(int column, int row);

    // Prints one byte as the DOS console does:
    //   '\n'  column 1 of the next row (the C runtime writes CR LF);
    //   '\r'  column 1;  '\b' one column left, never past column 1;
    //   '\t'  blanks up to the next tab stop (columns 9, 17, ..., 73, then 1
    //         of the next row): DOS expands tabs into spaces;
    //   7     (bell) moves nothing;
    //   any other byte is stored in the cell and the cursor moves right;
    //   after column 80 it goes on at column 1 of the next row.
    // Moving down from row 25 scrolls the screen up one row; the cursor stays
    // on row 25. Returns true when the byte filled column 80 and so sent the
    // cursor on to the next row: a terminal that mirrors the screen has to
    // do that line break itself.
    bool put(std::uint8_t byte);

    int cursor_column() const { return column_ + 1; }
    int cursor_row() const { return row_ + 1; }

    // The byte in a cell (1-based column and row, on the screen).
    std::uint8_t cell(int column, int row) const;

    // A row's bytes without its trailing blanks (1-based row, on the screen).
    std::string row_text(int row) const;
    // A row's bytes as far as anything was printed into it, blanks included
    // ("T = 1  S = 0   " keeps its three spaces).
    std::string row_written(int row) const;
    // The last row that holds printed bytes (0: none).
    int last_written_row() const;

    // One watcher at a time; null stops it.
    void watch_scrolling(ScrollWatcher* watcher) { watcher_ = watcher; }

  private:
    static constexpr std::uint8_t blank = ' ';

    bool store(std::uint8_t byte);
    void line_feed();

    std::array<std::uint8_t, columns * rows> cells_;
    std::array<std::uint8_t, rows> written_{};  // per row: columns printed into, from column 1
    ScrollWatcher* watcher_ = nullptr;
    int column_ = 0;  // 0-based
    int row_ = 0;     // 0-based
};

}  // namespace host
