// The DOS's channels and buffers: secondary addresses 0-14 for data (15 is
// the command channel, always there), five 256-byte buffers in drive RAM.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "drive/cbmdos/stream.h"

namespace sim {

// Five buffers at $0300-$0700; the BAM takes one once it has been read.
constexpr int buffer_count = 5;
// Logical channels free for data: four (the other two are the command and
// error channels), so at most four data channels are open at once.
constexpr int data_channel_limit = 4;

using Buffer = std::array<std::uint8_t, sector_size>;

struct Channel {
    enum class Kind : std::uint8_t { closed, stream, direct };
    Kind kind = Kind::closed;
    int buffer = -1;  // the buffer it holds, -1 for none

    // A file or the directory: bytes as the disk gives them.
    std::unique_ptr<ByteStream> stream;

    // A direct ("#") channel reads its buffer from the buffer pointer; the
    // drive holds the next byte in hand (`next`), with the pointer past it.
    std::uint8_t next = 0;
    bool next_is_last = false;
    int pointer = 0;
    int last = 0xFF;  // the offset that goes with EOI
};

}  // namespace sim
