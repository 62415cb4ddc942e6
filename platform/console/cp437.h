// The glyphs of the IBM PC's character set (code page 437), as UTF-8, so a
// byte that a PC text screen would show as a box corner, an accented letter or
// a little arrow shows the same on a host terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// The glyph that the PC's text screen shows for this byte, as UTF-8: the
// ASCII character itself for 0x20-0x7E, the code page 437 glyph for every
// other byte (0x01-0x1F and 0x7F are the PC's symbols, such as U+263A for
// 0x01; 0x00 shows as a blank). Never empty.
std::string_view cp437_glyph(std::uint8_t byte);

}  // namespace host
