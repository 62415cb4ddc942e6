// What g++'s output may call besides the C library: static destructors'
// registration (there is no exit-time clean-up on DOS: the program ends
// through INT 21h), pure virtual calls, and new and delete on the heap.
#include <stdlib.h>

#include "platform/msdos/dos_runtime.h"

extern "C" {
void* __dso_handle = nullptr;

int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0;
}

void __cxa_pure_virtual() {
    const char message[] = "KESTREL: internal error (pure virtual call)\n";
    console_write(message, sizeof message - 1);
    dos_exit(1);
}
}

void* operator new(size_t size) {
    return malloc(size);
}
void* operator new[](size_t size) {
    return malloc(size);
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}
