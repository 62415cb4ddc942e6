// A chain of 256-byte blocks, one heap allocation per node, in which the
// program holds what it read from the drive.
#pragma once

#include <stdint.h>

struct block_node {
    block_node* next;  // null in the last node
    int16_t length;    // valid bytes at the start of data
    uint8_t data[256];
};

// A zeroed node with `next` null, or null when memory is out. Every node of
// the program comes from here.
block_node* new_block_node();

// Releases every node, first to last; null is no chain.
void free_chain(block_node* chain);

// Memory as small as a DOS machine's, for tests (no program sets it): at
// most `most` nodes live at once (0: as many as the heap gives).
void limit_block_nodes(uint16_t most);
uint16_t live_block_nodes();

// Printed wherever a transfer stops because no node could be had.
void report_out_of_memory();
