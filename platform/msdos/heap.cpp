// malloc and free: first fit over one region, from the end of the stack to
// the end of the program's memory (or of its 64 KB data segment without big
// offsets). Free blocks are kept in address order and merged with their
// neighbours, so the chain of a whole disk, freed after each menu pass,
// leaves one free block again.
#include <stdlib.h>

#include "platform/msdos/dos_runtime.h"

namespace {

// Every block starts with its size (header included); a free block also
// links to the next free one.
struct block_header {
    uint32_t size;
    block_header* next_free;
};
static_assert(sizeof(block_header) == 8, "blocks are multiples of 8 bytes");

const uint32_t granule = 8;
block_header* free_list = nullptr;

uint32_t address(const block_header* b) {
    return reinterpret_cast<uint32_t>(b);
}

}  // namespace

extern "C" char __heap_start[];

void heap_init(uint32_t end) {
    const uint32_t start =
        (reinterpret_cast<uint32_t>(__heap_start) + granule - 1) & ~(granule - 1);
    end &= ~(granule - 1);
    free_list = nullptr;
    if (end <= start + sizeof(block_header)) return;
    free_list = reinterpret_cast<block_header*>(start);
    free_list->size = end - start;
    free_list->next_free = nullptr;
}

void* malloc(size_t size) {
    if (size == 0 || size > 0xFFFF0000u) return nullptr;
    const uint32_t need = (uint32_t(size) + sizeof(uint32_t) + granule - 1) & ~(granule - 1);
    const uint32_t wanted = need < sizeof(block_header) ? sizeof(block_header) : need;
    for (block_header** link = &free_list; *link; link = &(*link)->next_free) {
        block_header* b = *link;
        if (b->size < wanted) continue;
        if (b->size - wanted >= sizeof(block_header)) {
            // Hand out the front; the rest stays free in its place.
            block_header* rest = reinterpret_cast<block_header*>(address(b) + wanted);
            rest->size = b->size - wanted;
            rest->next_free = b->next_free;
            *link = rest;
            b->size = wanted;
        } else {
            *link = b->next_free;
        }
        return reinterpret_cast<char*>(b) + sizeof(uint32_t);
    }
    return nullptr;
}

void free(void* p) {
    if (!p) return;
    block_header* b = reinterpret_cast<block_header*>(static_cast<char*>(p) - sizeof(uint32_t));
    block_header* before = nullptr;
    block_header* after = free_list;
    while (after && address(after) < address(b)) {
        before = after;
        after = after->next_free;
    }
    b->next_free = after;
    if (after && address(b) + b->size == address(after)) {
        b->size += after->size;
        b->next_free = after->next_free;
    }
    if (!before) {
        free_list = b;
    } else if (address(before) + before->size == address(b)) {
        before->size += b->size;
        before->next_free = b->next_free;
    } else {
        before->next_free = b;
    }
}
