// Loading one file by name into a block chain, with a block counter.
#pragma once

#include <stdint.h>

#include "frontend/block_chain.h"

// No file on a 35-track disk has more blocks than the disk has sectors; a
// file chain that loops would otherwise be read for ever. A load stopped
// there ends with STATUS_FILE_TOO_LONG (frontend/status_codes.h).
const int16_t MAX_FILE_BLOCKS = 683;

// Reads "0:" + name (its bytes that the drive would take for syntax sent
// as the wildcard '?') through logical file 8 (secondary address 2), the
// keyboard off meanwhile. The status is BUS_EOI after a whole file, or the
// failure that stopped it. Returns the chain (null only when not even its
// first node could be had); it belongs to the caller.
block_node* load_file(const char* name, uint8_t device);

// The same load without the block counter and without the messages of a
// failure (the error line, "file longer than the disk"): the status tells.
block_node* load_file_silently(const char* name, uint8_t device);
