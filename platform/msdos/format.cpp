// printf-style formatting into a buffer of fixed size, for the console. Only
// what the program's texts use; 32-bit arithmetic throughout (no 64-bit
// division helpers in the runtime).
#include "platform/msdos/dos_runtime.h"

namespace {

struct output {
    char* text;
    size_t size;
    size_t length;  // of the whole text, stored or not

    void put(char c) {
        if (length + 1 < size) text[length] = c;
        length++;
    }
    void pad(char c, int count) {
        for (; count > 0; count--) put(c);
    }
};

struct conversion {
    bool left = false;
    bool zeros = false;
    int width = 0;
};

// Digits of `value` in `base`, least significant first; returns their number.
int digits_of(uint32_t value, uint32_t base, bool upper, char* digits) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    do {
        digits[n++] = set[value % base];
        value /= base;
    } while (value);
    return n;
}

void put_number(output& out, const conversion& c, uint32_t magnitude, bool negative, uint32_t base,
                bool upper) {
    char digits[11];
    const int n = digits_of(magnitude, base, upper, digits);
    const int length = n + (negative ? 1 : 0);
    if (!c.left && !c.zeros) out.pad(' ', c.width - length);
    if (negative) out.put('-');
    if (!c.left && c.zeros) out.pad('0', c.width - length);
    for (int i = n - 1; i >= 0; i--) out.put(digits[i]);
    if (c.left) out.pad(' ', c.width - length);
}

void put_text(output& out, const conversion& c, const char* s) {
    if (!s) s = "(null)";
    int length = 0;
    while (s[length]) length++;
    if (!c.left) out.pad(' ', c.width - length);
    for (int i = 0; i < length; i++) out.put(s[i]);
    if (c.left) out.pad(' ', c.width - length);
}

}  // namespace

int format_text(char* text, size_t size, const char* format, va_list args) {
    output out = {text, size, 0};
    for (const char* f = format; *f; f++) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        conversion c;
        for (f++;; f++) {
            if (*f == '-') {
                c.left = true;
            } else if (*f == '0') {
                c.zeros = true;
            } else {
                break;
            }
        }
        for (; *f >= '0' && *f <= '9'; f++) c.width = c.width * 10 + (*f - '0');
        while (*f == 'l' || *f == 'h') f++;  // int and long are both 32 bits here
        if (!*f) {                           // a lone '%' at the end is shown as written
            out.put('%');
            break;
        }
        switch (*f) {
            case 'd':
            case 'i': {
                const int32_t v = va_arg(args, int32_t);
                const uint32_t magnitude = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
                put_number(out, c, magnitude, v < 0, 10, false);
                break;
            }
            case 'u':
                put_number(out, c, va_arg(args, uint32_t), false, 10, false);
                break;
            case 'x':
            case 'X':
                put_number(out, c, va_arg(args, uint32_t), false, 16, *f == 'X');
                break;
            case 'c':
                out.pad(' ', c.left ? 0 : c.width - 1);
                out.put(char(va_arg(args, int)));
                out.pad(' ', c.left ? c.width - 1 : 0);
                break;
            case 's':
                put_text(out, c, va_arg(args, const char*));
                break;
            case '%':
                out.put('%');
                break;
            default:  // an unknown conversion is shown as written
                out.put('%');
                out.put(*f);
                break;
        }
    }
    if (size) text[out.length < size ? out.length : size - 1] = '\0';
    return int(out.length);
}
