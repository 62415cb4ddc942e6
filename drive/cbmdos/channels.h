// The DOS's channels and buffers: secondary addresses 0-14 for data (15 is
// the command channel, always there), five 256-byte buffers in drive RAM.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "drive/cbmdos/allocation.h"
#include "drive/cbmdos/bam.h"
#include "drive/cbmdos/stream.h"

namespace sim {

// Five buffers at $0300-$0700; the BAM takes one once it has been read.
constexpr int buffer_count = 5;
// Logical channels free for data: four (the other two are the command and
// error channels), so at most four data channels are open at once.
constexpr int data_channel_limit = 4;

// Where a directory entry lies: its sector and its slot (0-7) there.
struct EntryPlace {
    int track = 0;
    int sector = 0;
    int slot = 0;
};

// A file open for writing. Its blocks are allocated as its bytes come; a
// block whose buffer filled goes to the disk when the next byte comes (or
// at CLOSE, as the last block if none came).
struct WriteFile {
    EntryPlace entry;
    std::uint8_t type = 0;  // the type nibble: 1 SEQ, 2 PRG, 3 USR
    Block first;
    Block current;              // the block the buffer fills
    std::optional<Block> full;  // a filled block not yet written (linked to current)
    int pointer = 2;            // where the next byte goes in the buffer
    int blocks = 0;             // blocks written (or handed to the disk) so far
    // @-replace: the old entry stays the file's own, marked, and its chain
    // is freed at CLOSE.
    bool replacing = false;
    // The disk filled up (or a block could not be written): the channel
    // takes no more bytes and its CLOSE writes nothing.
    bool dead = false;
    // When the disk finishes the block handed to it last: the buffer that
    // block came from is free again then.
    Nanos last_write_end = 0;
};

struct Channel {
    enum class Kind : std::uint8_t { closed, stream, direct, write };
    Kind kind = Kind::closed;
    int buffer = -1;  // the buffer it holds, -1 for none

    // A file or the directory: bytes as the disk gives them.
    std::unique_ptr<ByteStream> stream;

    // A direct ("#") channel reads and writes its buffer at the buffer
    // pointer. For reading the drive holds the next byte in hand (`next`,
    // `held`), the pointer past it; a write or a new pointer drops it.
    std::uint8_t next = 0;
    bool next_is_last = false;
    bool held = false;
    int pointer = 0;
    int last = 0xFF;  // the offset that goes with EOI

    WriteFile write;
};

}  // namespace sim
