// Heap functions available to the system code in the DOS build.
#pragma once

#include <stddef.h>

extern "C" {
void* malloc(size_t size);
void free(void* block);
}
