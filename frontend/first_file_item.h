// Menu item (2) as steps, for the item and its tests.
#pragma once

#include <stdint.h>

#include "frontend/block_chain.h"

// Item (2) without its clean-up: the directory, then its first file, with the
// loading line; the file is checked against its directory entry. Returns the
// chain, which belongs to the caller.
block_node* load_first_file(uint8_t device);
