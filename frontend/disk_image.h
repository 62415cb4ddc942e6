// The disk image file: the chain's sectors one after the other, nothing
// before, between or after them.
#pragma once

#include "frontend/block_chain.h"

extern const char* const IMAGE_FILE_NAME;  // "testdisk.d64", in the current directory

// Writes the first `length` bytes of each node, at most 683 nodes, to the
// file, replacing it once it is written whole (whole_file.h). A chain that
// holds no sector's bytes (or none) makes no file: an existing one stays.
// A file that cannot be made or written whole is reported with the
// system's reason and leaves the existing one as it was. The driver's
// status is left alone.
void write_image(const block_node* chain, const char* file_name);

// Whether the file's directory takes a new file; if not, says why, as
// write_image would have after the read.
bool image_file_can_be_made(const char* file_name);
