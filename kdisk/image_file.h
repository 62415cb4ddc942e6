// The image file, written whole or not at all: into a new temporary file in
// the image's directory, which takes the image's name only when every byte
// is written and closed. An interrupted or failed run leaves an older file of
// that name as it was. A name that is a symbolic link, a directory or a
// device is refused unless forced (and then the link itself is replaced,
// never what it points at; a directory never).
#pragma once

#include <stdint.h>

#include "kdisk/options.h"

const uint16_t IMAGE_NAME_LIMIT = 200;

// May the image go under `name`? Prints why not.
bool image_name_allowed(const char* name, bool force);

// Whether the image gets its error block: by --error-map, and on its own
// (auto) when some sector could not be read.
bool image_wants_error_block(kdisk_error_map mode);

// The image of rescue_image under `name`, with the error block when
// `error_block`. False, with a line printed, when it could not be written.
bool write_image_file(const char* name, bool error_block);

// What a stopped read has, with its error block, under a name that says
// it is partial: NAME.partial, or NAME with the extension .PAR where names
// are DOS's. The name used goes into `used` (IMAGE_NAME_LIMIT + 12 bytes).
bool write_partial_image(const char* name, char* used);
