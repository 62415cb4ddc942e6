#include "platform/console/transcript.h"

#include <algorithm>

#include "platform/console/cp437.h"

namespace host {

namespace {

// A row's bytes from column `from` on, as the glyphs the PC's screen shows
// for them, in UTF-8: a byte from the disk (a name, a listing) is never
// written raw, so no control byte but the line ends reaches the output and
// it is valid UTF-8.
void append_glyphs(std::string& out, const std::string& row, std::size_t from) {
    for (std::size_t i = from; i < row.size(); ++i)
        out += cp437_glyph(static_cast<std::uint8_t>(row[i]));
}

}  // namespace

Transcript::Transcript(Screen& screen, std::string& out) : screen_(screen), out_(out) {
    screen_.watch_scrolling(this);
}

Transcript::~Transcript() {
    screen_.watch_scrolling(nullptr);
}

void Transcript::row_leaving(const Screen& screen) {
    if (given_rows_ > 0) {
        --given_rows_;  // it went out already; the rows below move up
        return;
    }
    const std::string row = screen.row_written(1);
    append_glyphs(out_, row, given_columns_);
    out_ += '\n';
    given_columns_ = 0;
}

void Transcript::give_out_to(int last) {
    for (int row = given_rows_ + 1; row <= last; ++row) {
        const std::string text = screen_.row_written(row);
        append_glyphs(out_, text, given_columns_);
        if (row < last) {
            out_ += '\n';
            given_columns_ = 0;
        } else {
            given_columns_ = std::max(given_columns_, text.size());
        }
    }
    given_rows_ = std::max(given_rows_, last - 1);
}

void Transcript::give_out_to_cursor() {
    give_out_to(screen_.cursor_row());
}

void Transcript::give_out_before_clear() {
    const int last = std::max(screen_.cursor_row(), screen_.last_written_row());
    give_out_to(last);
    if (!screen_.row_written(last).empty()) out_ += '\n';
    given_rows_ = 0;
    given_columns_ = 0;
}

}  // namespace host
