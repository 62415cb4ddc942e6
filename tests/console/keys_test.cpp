// The key decoder: terminal escape sequences become 0 and a PC scan code;
// everything else is one key per byte.
#include "platform/console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace host {
namespace {

// Feeds the bytes and, when `input_ends`, flushes as at the end of input.
std::vector<int> decode(std::string_view bytes, bool input_ends = true) {
    KeyDecoder decoder;
    for (const char c : bytes) decoder.feed(static_cast<std::uint8_t>(c));
    if (input_ends) decoder.flush();
    std::vector<int> keys;
    while (decoder.has_key()) keys.push_back(decoder.take_key());
    return keys;
}

struct SequenceCase {
    std::string_view bytes;
    int scan_code;
};

class ExtendedKey : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ExtendedKey, IsZeroThenItsScanCode) {
    EXPECT_EQ(decode(GetParam().bytes), (std::vector<int>{0, GetParam().scan_code}));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ExtendedKey,
    ::testing::Values(
        // Cursor keys, in both of xterm's forms, and with a modifier.
        SequenceCase{"\x1b[A", 0x48}, SequenceCase{"\x1b[B", 0x50}, SequenceCase{"\x1b[C", 0x4D},
        SequenceCase{"\x1b[D", 0x4B}, SequenceCase{"\x1bOA", 0x48}, SequenceCase{"\x1bOD", 0x4B},
        SequenceCase{"\x1b[1;5A", 0x48}, SequenceCase{"\x1b[1;2D", 0x4B},
        // Home and End, in all the forms terminals send.
        SequenceCase{"\x1b[H", 0x47}, SequenceCase{"\x1b[F", 0x4F}, SequenceCase{"\x1bOH", 0x47},
        SequenceCase{"\x1bOF", 0x4F}, SequenceCase{"\x1b[1~", 0x47}, SequenceCase{"\x1b[4~", 0x4F},
        SequenceCase{"\x1b[7~", 0x47}, SequenceCase{"\x1b[8~", 0x4F},
        // The editing block.
        SequenceCase{"\x1b[2~", 0x52}, SequenceCase{"\x1b[3~", 0x53}, SequenceCase{"\x1b[5~", 0x49},
        SequenceCase{"\x1b[6~", 0x51}, SequenceCase{"\x1b[5;5~", 0x49},
        // Function keys.
        SequenceCase{"\x1bOP", 0x3B}, SequenceCase{"\x1bOQ", 0x3C}, SequenceCase{"\x1bOR", 0x3D},
        SequenceCase{"\x1bOS", 0x3E}, SequenceCase{"\x1b[1;2P", 0x3B},
        SequenceCase{"\x1b[11~", 0x3B}, SequenceCase{"\x1b[14~", 0x3E},
        SequenceCase{"\x1b[15~", 0x3F}, SequenceCase{"\x1b[17~", 0x40},
        SequenceCase{"\x1b[18~", 0x41}, SequenceCase{"\x1b[19~", 0x42},
        SequenceCase{"\x1b[20~", 0x43}, SequenceCase{"\x1b[21~", 0x44},
        SequenceCase{"\x1b[23~", 0x85}, SequenceCase{"\x1b[24~", 0x86},
        SequenceCase{"\x1b[15;2~", 0x3F},
        // The Linux console's F1-F5, and Shift-Tab.
        SequenceCase{"\x1b[[A", 0x3B}, SequenceCase{"\x1b[[E", 0x3F}, SequenceCase{"\x1b[Z", 0x0F},
        // Ctrl-@ reads as NUL: on the PC it is an extended key too.
        SequenceCase{std::string_view("\0", 1), 0x03}));

TEST(Keys, PlainBytesAreOneKeyEach) {
    EXPECT_EQ(decode("1a5\r\x7f\x01\xfc"),
              (std::vector<int>{'1', 'a', '5', '\r', 0x7f, 0x01, 0xfc}));
}

TEST(Keys, SequencesBetweenPlainKeys) {
    EXPECT_EQ(decode("1\x1b[A2\x1b[24~5"), (std::vector<int>{'1', 0, 0x48, '2', 0, 0x86, '5'}));
}

TEST(Keys, LoneEscapeIsTheEscKey) {
    // Nothing follows: the end of the input (or the escape time) decides.
    EXPECT_EQ(decode("\x1b"), (std::vector<int>{0x1b}));
    // Held back while it may still become a sequence.
    KeyDecoder decoder;
    decoder.feed(0x1b);
    EXPECT_TRUE(decoder.in_sequence());
    EXPECT_FALSE(decoder.has_key());
    decoder.flush();
    EXPECT_FALSE(decoder.in_sequence());
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.take_key(), 0x1b);
    EXPECT_FALSE(decoder.has_key());
}

TEST(Keys, EscapeFollowedByNoSequenceIsEscThenTheBytes) {
    struct Case {
        std::string_view bytes;
        std::vector<int> keys;
    };
    for (const Case& c : {
             Case{"\x1bx", {0x1b, 'x'}},
             Case{"\x1b\x1b", {0x1b, 0x1b}},
             Case{"\x1b\x1b[B", {0x1b, 0, 0x50}},  // the second ESC starts a sequence
             Case{"\x1b\r", {0x1b, '\r'}},
             Case{"\x1b[", {0x1b, '['}},  // cut short by the end of input
             Case{"\x1bO", {0x1b, 'O'}},
             Case{"\x1b[1;", {0x1b, '[', '1', ';'}},
             Case{"\x1b[[", {0x1b, '[', '['}},
             Case{"\x1b[[x", {0x1b, '[', '[', 'x'}},    // no Linux function key
             Case{"\x1b[2\r", {0x1b, '[', '2', '\r'}},  // a control byte breaks it
             Case{"\x1b[\x1b[A", {0x1b, '[', 0, 0x48}},
             Case{"\x1b[123456789A", {0x1b, '[', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A'}},
         }) {
        EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(Keys, CompleteUnknownSequencesGiveNoKey) {
    // Their digits must not reach the menu as choices ("25" would run item
    // 2 and then quit).
    for (std::string_view bytes : {"\x1b[25~", "\x1b[99~", "\x1b[E", "\x1bOZ", "\x1bO~", "\x1b[?5A",
                                   "\x1b[<0;5;5M", "\x1b[ A"}) {
        EXPECT_EQ(decode(bytes), std::vector<int>{}) << testing::PrintToString(std::string(bytes));
    }
    EXPECT_EQ(decode("\x1b[25~1"), std::vector<int>{'1'});
}

TEST(Keys, SequenceSplitAcrossReadsIsStillOneKey) {
    KeyDecoder decoder;
    for (const char c : std::string_view("\x1b[2")) decoder.feed(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(decoder.in_sequence());
    EXPECT_FALSE(decoder.has_key());
    decoder.feed('1');
    decoder.feed('~');
    EXPECT_FALSE(decoder.in_sequence());
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.take_key(), 0);
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.take_key(), 0x44);  // F10
}

}  // namespace
}  // namespace host
