// Channels that send a stream read from the disk: a file's block chain, the
// directory listing. The drive holds one byte ahead of the one it sends, so
// the last byte of a block is ready only once the next block has been read
// (or the stream is known to end there); a read error then leaves that
// byte unsent and the channel with nothing more to send.
#pragma once

#include <cstdint>
#include <vector>

#include "drive/cbmdos/disk.h"
#include "drive/cbmdos/status.h"
#include "drive/engine/drive_dos.h"

namespace sim {

struct Produced {
    Nanos busy = 0;
    DosError error;
};

class ByteStream {
  public:
    virtual ~ByteStream() = default;

    // The byte to send next, reading on from the disk when it must; a read
    // error goes to `error` (once).
    TalkByte peek(Nanos now, DosError& error);
    void advance();

  protected:
    // Appends the next run of bytes (a block's worth), or marks the end.
    virtual Produced produce(Nanos now, std::vector<std::uint8_t>& out) = 0;
    void finish() { finished_ = true; }
    bool finished() const { return finished_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};

// A block chain from a first track/sector: bytes 2-255 of every block, of
// the last (track link 0) up to the index in its byte 1, with the drive's
// quirks for a one-byte file and for a last block linked 00 00. A chain that
// loops is sent for ever, as the drive sends it.
class ChainStream : public ByteStream {
  public:
    ChainStream(DosDisk& disk, int track, int sector)
        : disk_(disk), track_(track), sector_(sector) {}

  protected:
    Produced produce(Nanos now, std::vector<std::uint8_t>& out) override;

  private:
    // Bytes sent after a 00 00 block's own 254 before the end (measured
    // total 762).
    static constexpr std::size_t overrun_bytes = 762 - 254;

    DosDisk& disk_;
    int track_, sector_;
    bool first_block_ = true;
};

}  // namespace sim
