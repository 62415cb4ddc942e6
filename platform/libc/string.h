// The part of the C library's string functions that the system code may use.
// The DOS build's runtime provides them; the freestanding check compiles the
// system code against this header alone, so anything else fails to build.
#pragma once

#include <stddef.h>

extern "C" {
void* memset(void* destination, int value, size_t count);
void* memcpy(void* destination, const void* source, size_t count);
int memcmp(const void* a, const void* b, size_t count);
size_t strlen(const char* text);
}
