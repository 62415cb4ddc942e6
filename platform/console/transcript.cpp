#include "platform/console/transcript.h"

#include <algorithm>

namespace host {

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
    out_.append(row, std::min(given_columns_, row.size()));
    out_ += '\n';
    given_columns_ = 0;
}

void Transcript::give_out_to(int last) {
    for (int row = given_rows_ + 1; row <= last; ++row) {
        const std::string text = screen_.row_written(row);
        out_.append(text, std::min(given_columns_, text.size()));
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
