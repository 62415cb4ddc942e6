// Code page 437 glyphs, checked against the C library's own converter for
// the characters it maps to glyphs (it maps 0x00-0x1F and 0x7F to controls,
// which the PC screen shows as symbols instead).
#include "platform/console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>
#include <string_view>

namespace host {
namespace {

std::string iconv_cp437_to_utf8(unsigned char byte) {
    iconv_t converter = iconv_open("UTF-8", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_pointer = in;
    char* out_pointer = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    const std::size_t result = iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) return {};
    return std::string(out, sizeof out - out_left);
}

TEST(Cp437, KnownGlyphs) {
    EXPECT_EQ(cp437_glyph(0xC4), "\u2500");
    EXPECT_EQ(cp437_glyph(0xB3), "\u2502");
    EXPECT_EQ(cp437_glyph(0xDB), "\u2588");
    EXPECT_EQ(cp437_glyph(0x81), "\u00FC");
    EXPECT_EQ(cp437_glyph(0x01), "\u263A");
    EXPECT_EQ(cp437_glyph(0x1B), "\u2190");
    EXPECT_EQ(cp437_glyph(0x7F), "\u2302");
    EXPECT_EQ(cp437_glyph(0x00), " ");
    EXPECT_EQ(cp437_glyph('A'), "A");
}

TEST(Cp437, AgreesWithTheCLibraryFrom0x20To0xFF) {
    if (iconv_cp437_to_utf8('A') != "A") GTEST_SKIP() << "no CP437 converter installed";
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;
        EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(byte)),
                  iconv_cp437_to_utf8(static_cast<unsigned char>(byte)))
            << "byte 0x" << std::hex << byte;
    }
}

TEST(Cp437, ControlBytesShowAsSymbolsOfTheirOwn) {
    // The converter cannot check these: each must be a symbol, not the
    // control itself, and no two bytes may share a glyph (only NUL shows as
    // the same blank as the space).
    std::set<std::string_view> glyphs;
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const std::string_view glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
        if (byte == 0) continue;
        if (byte < 0x20 || byte == 0x7F) {
            EXPECT_GE(glyph.size(), 2u) << "byte " << byte;
        }
        EXPECT_TRUE(glyphs.insert(glyph).second) << "byte " << byte;
    }
}

}  // namespace
}  // namespace host
