/*
 * Allocates and frees chain nodes against one shared live count, so that a set limit can make
 * allocation fail early.
 */
#include "frontend/block_chain.h"

#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

static uint16_t node_limit;
static uint16_t nodes_live;

block_node* new_block_node() {
    // A limit set below the live count frees nothing: new nodes are refused until enough are
    // freed.
    if (node_limit != 0 && nodes_live >= node_limit) return 0;
    block_node* node = (block_node*)malloc(sizeof(block_node));
    if (!node) return 0;
    memset(node, 0, sizeof(block_node));
    nodes_live++;
    return node;
}

void free_chain(block_node* chain) {
    while (chain) {
        // Taken before the free, which ends the node's life.
        block_node* next = chain->next;
        free(chain);
        nodes_live--;
        chain = next;
    }
}

void limit_block_nodes(uint16_t most) {
    node_limit = most;
}

uint16_t live_block_nodes() {
    return nodes_live;
}

void report_out_of_memory() {
    console_printf("out of memory\n");
}
