// What a read shows. On a terminal: a progress line rewritten in place
// (track and sector, sectors done of all, bytes a second, time left), then
// the disk map. To a file or pipe: nothing while it reads, one summary line
// at the end, the map only when asked. The table of bad sectors comes
// whenever a sector could not be read.
#pragma once

#include <stdint.h>

#include "kdisk/options.h"
#include "kdisk/sector_source.h"

void progress_start(const kdisk_options& options);
void progress_sector(const fetched_sector& got);
// A retry pass begins over `bad` sectors.
void progress_pass(int16_t pass, int16_t bad);
// The progress line is done with (the next output starts on a line of its own).
void progress_end();

// One row per track, one character per sector: '.' read, 'E' read with an
// error (the table gives its code), '-' not tried (a track without sync),
// ' ' not read (a read that stopped).
void print_disk_map();
// Track, sector and the drive's message of every sector not read.
void print_bad_sectors();
// "683 of 683 sectors read, 0 bad, 9:19 at 312 bytes/s: image written",
// within a screen line.
void print_summary(const char* outcome);

// Milliseconds since the read started, from the BIOS's timer tick count.
uint32_t read_elapsed_ms();
