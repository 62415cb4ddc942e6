// HEAPPRB.COM: the DOS runtime's heap under the load of a whole-disk read,
// for a CPU that enforces real-mode segment limits. It builds a chain of
// 683 sector nodes as the whole-disk item does, fills and checks every
// byte, writes the last node (past 64 KB) to a file, frees the chain and
// builds it again. Stopping early because malloc said no is fine; a fault
// is not.
#include <stdio.h>
#include <stdlib.h>

#include "platform/msdos/dos_runtime.h"
#include "platform/platform.h"

namespace {

struct probe_node {
    probe_node* next;
    uint16_t length;
    uint8_t data[256];
};

const int sectors = 683;

uint8_t pattern(int node, int i) {
    return uint8_t(node * 7 + i);
}

probe_node* build_chain(int* count, uint32_t* highest) {
    probe_node* first = nullptr;
    probe_node** link = &first;
    *count = 0;
    *highest = 0;
    for (int n = 0; n < sectors; n++) {
        probe_node* node = static_cast<probe_node*>(malloc(sizeof(probe_node)));
        if (!node) break;
        node->next = nullptr;
        node->length = 256;
        for (int i = 0; i < 256; i++) node->data[i] = pattern(n, i);
        *link = node;
        link = &node->next;
        if (reinterpret_cast<uint32_t>(node) > *highest)
            *highest = reinterpret_cast<uint32_t>(node);
        (*count)++;
    }
    return first;
}

int errors_in(const probe_node* chain) {
    int errors = 0, n = 0;
    for (const probe_node* node = chain; node; node = node->next, n++) {
        for (int i = 0; i < 256; i++) errors += node->data[i] != pattern(n, i);
    }
    return errors;
}

void free_all(probe_node* chain) {
    while (chain) {
        probe_node* next = chain->next;
        free(chain);
        chain = next;
    }
}

}  // namespace

char dos_program_name[] = "HEAPPRB";
const bool dos_program_takes_quotes = false;

int dos_program_main(int, char**) {
    int count = 0, again = 0;
    uint32_t highest = 0, highest_again = 0;
    probe_node* chain = build_chain(&count, &highest);
    const int errors = errors_in(chain);
    const probe_node* last = chain;
    while (last && last->next) last = last->next;
    if (last) {
        FILE* file = fopen("probe.bin", "wb");
        if (file) {
            fwrite(last->data, 1, sizeof last->data, file);
            fclose(file);
        }
    }
    free_all(chain);
    chain = build_chain(&again, &highest_again);
    free_all(chain);
    console_printf("nodes %i, highest %lx, errors %i, again %i, highest %lx\n", count,
                   (unsigned long)highest, errors, again, (unsigned long)highest_again);
    return count == sectors && errors == 0 && again == count ? 0 : 1;
}
