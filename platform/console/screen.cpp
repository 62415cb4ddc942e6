/*
 * Keeps the screen as one flat array, row after row, plus a cursor. Characters and a tab's blanks
 * go from put through store; a filled row and '\n' both reach line_feed, the one place that
 * scrolls. Each row's printed width travels with its cells, so printed trailing blanks can be told
 * from untouched ones.
 */
#include "platform/console/screen.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace host {

Screen::Screen() {
    clear();
}

void Screen::clear() {
    cells_.fill(blank);
    written_.fill(0);
    column_ = 0;
    row_ = 0;
}

void Screen::move_cursor(int column, int row) {
    // Clamping comes before the 1 is taken off: column 0 gives 0, column 200 gives 79, so store's
    // index stays inside the grid.
    column_ = std::clamp(column, 1, columns) - 1;
    row_ = std::clamp(row, 1, rows) - 1;
}

bool Screen::put(std::uint8_t byte) {
    switch (byte) {
        case '\n':
            column_ = 0;
            line_feed();
            return false;
        case '\r':
            column_ = 0;
            return false;
        case '\b':
            if (column_ > 0) --column_;
            return false;
        case '\a':
            return false;
        case '\t': {
            bool wrapped = false;
            // At a tab stop this still moves 8 columns. Since 80 is a multiple of 8, only the last
            // blank can wrap, so its result is the one to return.
            do {
                wrapped = store(blank);
            } while (column_ % 8 != 0);
            return wrapped;
        }
        default:
            return store(byte);
    }
}

std::uint8_t Screen::cell(int column, int row) const {
    assert(column >= 1 && column <= columns && row >= 1 && row <= rows);
    return cells_[(row - 1) * columns + (column - 1)];
}

std::string Screen::row_text(int row) const {
    assert(row >= 1 && row <= rows);
    const auto first = cells_.begin() + (row - 1) * columns;
    auto last = first + columns;
    while (last != first && *(last - 1) == blank) --last;
    return std::string(first, last);
}

std::string Screen::row_written(int row) const {
    assert(row >= 1 && row <= rows);
    const auto first = cells_.begin() + (row - 1) * columns;
    return std::string(first, first + written_[row - 1]);
}

int Screen::last_written_row() const {
    for (int row = rows; row >= 1; --row) {
        if (written_[row - 1] != 0) return row;
    }
    return 0;
}

bool Screen::store(std::uint8_t byte) {
    cells_[row_ * columns + column_] = byte;
    // Overprinting column 3 of a row printed to column 10 keeps 10.
    written_[row_] = std::max(written_[row_], static_cast<std::uint8_t>(column_ + 1));
    if (++column_ < columns) return false;
    column_ = 0;
    line_feed();
    return true;
}

void Screen::line_feed() {
    if (row_ < rows - 1) {
        ++row_;
        return;
    }
    if (watcher_) watcher_->row_leaving(*this);
    std::memmove(cells_.data(), cells_.data() + columns, columns * (rows - 1));
    std::fill(cells_.end() - columns, cells_.end(), blank);
    // Without this shift row_written would cut rows at a neighbour's width.
    std::copy(written_.begin() + 1, written_.end(), written_.begin());
    written_.back() = 0;
}

}  // namespace host
