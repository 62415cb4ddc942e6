// The DOS runtime's printf-style formatting, built for the host and held
// against the host's snprintf, conversion by conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/msdos/dos_runtime.h"

namespace {

// Length and text are joined into one string, such as "2:42", so a single comparison with
// host_format checks both the return value and the buffer.
std::string dos_format(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = format_text(buffer, size, format, args);
    va_end(args);
    return std::to_string(length) + ":" + buffer;
}

std::string host_format(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return std::to_string(length) + ":" + buffer;
}

TEST(DosFormat, NumbersAsTheCLibraryWritesThem) {
    struct Case {
        const char* format;
        int value;
    };
    char a[64], b[64];
    for (Case c :
         {Case{"%i", 0}, Case{"%i", -1}, Case{"%i", 2147483647}, Case{"%i", -2147483647 - 1},
          Case{"%d", 42}, Case{"%x", 0x37a}, Case{"%X", 0xBEEF}, Case{"%x", -1}, Case{"%u", -1},
          Case{"%5i", -42}, Case{"%-5i|", 42}, Case{"%05i", -42}, Case{"%02X", 7},
          Case{"T = %X  S = %X   \n", 0x23}, Case{"\nerror = %i\n\n", 64}, Case{"%c", 'k'},
          Case{"%3c|", 'k'}, Case{"100%%", 0}}) {
        // The value is passed twice because one format has two conversions; the others ignore the
        // surplus argument, which a variadic call allows.
        EXPECT_EQ(dos_format(a, sizeof a, c.format, c.value, c.value),
                  host_format(b, sizeof b, c.format, c.value, c.value))
            << c.format;
    }
}

TEST(DosFormat, LongTextsAndTheBanner) {
    char a[80], b[80];
    const char* banner = "1541 at LPT%i ($%x), Drive %i, TimeOut %lu\n";
    // The last argument is the largest 32-bit unsigned value, so a signed conversion would print
    // -1 instead.
    EXPECT_EQ(dos_format(a, sizeof a, banner, 1, 0x37a, 8, 4294967295ul),
              host_format(b, sizeof b, banner, 1, 0x37a, 8, 4294967295ul));
    EXPECT_EQ(dos_format(a, sizeof a, "%s|%8s|%-8s|", "abc", "abc", "abc"),
              host_format(b, sizeof b, "%s|%8s|%-8s|", "abc", "abc", "abc"));
}

// The text is cut to the buffer but its whole length is returned.
TEST(DosFormat, BoundedByTheBuffer) {
    // Eight bytes hold seven characters and the NUL: "1234567" just fits, while "12345678" must
    // give "8:1234567".
    char a[8], b[8];
    for (const char* text : {"", "1234567", "12345678", "a much longer line of text"}) {
        EXPECT_EQ(dos_format(a, sizeof a, "%s", text), host_format(b, sizeof b, "%s", text));
    }
    // A size of 1 has room for the NUL only. The old contents show that it is written: the text
    // must come out empty, with length 5.
    char small[4] = "xyz";
    EXPECT_EQ(dos_format(small, 1, "%i", 12345), "5:");
    // The expected text is spelled out because C leaves a lone % undefined, so the host's answer
    // is no reference.
    EXPECT_EQ(dos_format(a, sizeof a, "50%"), "3:50%");  // a lone % at the end
}

}  // namespace
