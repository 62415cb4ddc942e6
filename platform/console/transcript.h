// What the console gives a pipe or a file: the text of the PC screen as the
// user saw it, one line per row, each byte as the glyph the screen shows
// for it (code page 437, in UTF-8, as on a terminal). A counter that overwrites itself, or a
// progress line written again in place, leaves only its last state, and
// rows that scroll off the top are kept, so the whole session reads as a
// screen with endless scroll-back.
//
// Text is given out as it becomes final: a row as it scrolls away, and
// everything up to the cursor whenever the output is flushed (before a key
// is read, and at the end). What the program overwrites after that has
// already gone out as it was.
#pragma once

#include <cstddef>
#include <string>

#include "platform/console/screen.h"

namespace host {

class Transcript : public ScrollWatcher {
  public:
    // Appends to `out`; watches `screen` until it is destroyed.
    Transcript(Screen& screen, std::string& out);
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    void row_leaving(const Screen& screen) override;
    // Every row up to the cursor's, that one as far as it was printed into.
    void give_out_to_cursor();
    // Everything on the screen, before it is cleared; the next screen's
    // text starts on a line of its own.
    void give_out_before_clear();

  private:
    // Rows from the first not yet given to `last`, which stays open.
    void give_out_to(int last);

    Screen& screen_;
    std::string& out_;
    int given_rows_ = 0;             // top rows that are out whole
    std::size_t given_columns_ = 0;  // bytes out of the row after them
};

}  // namespace host
