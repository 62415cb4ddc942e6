// The disk image file: the chain's sectors one after the other, nothing
// before, between or after them.
#pragma once

#include "frontend/block_chain.h"

extern const char* const IMAGE_FILE_NAME;  // "testdisk.d64", in the current directory

// Writes the first `length` bytes of each node, at most 683 nodes, to the
// file, replacing it. No chain: no file is made and an existing one stays.
// A file that cannot be made or written whole is reported and removed, so
// a damaged file never stands as an image. The driver's status is left alone.
void write_image(const block_node* chain, const char* file_name);
