// kdisk read IMAGE.d64: the whole disk to an image, with retries and an
// error map.
#pragma once

#include "kdisk/options.h"

// Returns the exit status: 0 every sector read, 3 some sectors could not be
// read (the image has the error map), 4 stopped part-way; 1 a refused
// argument, 2 no drive or a bus failure before anything was done.
int kdisk_read(const kdisk_options& options, const char* image_name);
