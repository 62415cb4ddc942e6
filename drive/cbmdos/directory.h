// The directory listing that channel 0 sends after OPEN "$": a BASIC
// program, line by line, built from the BAM and the directory sectors.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "drive/cbmdos/chain_loop.h"
#include "drive/cbmdos/stream.h"

namespace sim {

// The lines, as bytes: each starts with the dummy link 01 01.
std::vector<std::uint8_t> listing_header_line(std::span<const std::uint8_t, sector_size> bam);
std::vector<std::uint8_t> listing_file_line(std::span<const std::uint8_t, 32> entry);
// "BLOCKS FREE." with the end link 00 00 after it.
std::vector<std::uint8_t> listing_last_line(int blocks_free);
// Sum of the BAM's free counts of tracks 1-35, the directory track left out.
int bam_blocks_free(std::span<const std::uint8_t, sector_size> bam);

class ListingStream : public ByteStream {
  public:
    // `bam` is the BAM as the drive holds it; `pattern` empty lists all.
    ListingStream(DosDisk& disk, std::span<const std::uint8_t, sector_size> bam,
                  std::string pattern);

  protected:
    Produced produce(Nanos now, std::vector<std::uint8_t>& out) override;

  private:
    Produced read_sector(Nanos now, std::vector<std::uint8_t>& out);
    // The held line, the BLOCKS FREE line and its end link.
    void end_listing(std::vector<std::uint8_t>& out);

    DosDisk& disk_;
    std::array<std::uint8_t, sector_size> bam_;
    std::string pattern_;
    bool header_sent_ = false;
    int track_ = 18, sector_ = 1;  // the next directory sector
    // Measured: the DOS reads the next directory sector before it sends a
    // sector's last line, so a link to a sector it cannot read loses that
    // line (and, the byte held ahead, the line before it its final 0).
    std::vector<std::uint8_t> held_line_;
    ChainLoopWatch loop_;
};

}  // namespace sim
