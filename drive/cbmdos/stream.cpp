#include "drive/cbmdos/stream.h"

#include <algorithm>

namespace sim {

TalkByte ByteStream::peek(Nanos now, DosError& error) {
    Nanos busy = 0;
    // Every produce() either adds bytes, ends the stream, fails, or (for a
    // walk that only goes round) reports the DOS lost: the loop ends.
    while (!finished_ && !failed_ && bytes_.size() - head_ < 2) {
        if (head_ > 4096) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(head_));
            head_ = 0;
        }
        const Produced p = produce(now + busy, bytes_);
        busy = add_busy(busy, p.busy);
        if (busy == lost_until_reset) return {false, 0, false, lost_until_reset};
        if (p.error.failed()) {
            failed_ = true;
            error = p.error;
            bytes_.clear();
            head_ = 0;
        }
    }
    const std::size_t left = bytes_.size() - head_;
    if (left == 0 || (left == 1 && !finished_)) return {false, 0, false, busy};
    return {true, bytes_[head_], finished_ && left == 1, busy};
}

void ByteStream::advance() {
    if (head_ < bytes_.size()) ++head_;
}

Produced ChainStream::produce(Nanos now, std::vector<std::uint8_t>& out) {
    const SectorRead r = disk_.read(now, track_, sector_);
    if (r.error.failed()) return {r.busy, r.error};
    const auto& d = r.data;
    const bool first = first_block_;
    first_block_ = false;
    if (d[0] != 0) {
        out.insert(out.end(), d.begin() + 2, d.end());
        track_ = d[0], sector_ = d[1];
        return {r.busy, {}};
    }
    finish();
    if (first && d[1] == 2) {
        // Measured: a file of one byte reads back as the block's bytes 2,
        // 0, 1, 2 (the byte, the link 00 02, the byte again). The DOS
        // fetches the first byte during the OPEN, before it looks for the
        // end, so it misses the end once and goes round the block.
        out.insert(out.end(), {d[2], d[0], d[1], d[2]});
    } else if (d[1] == 0) {
        // Measured: a last block whose link is 00 00 never meets its end
        // mark: the drive sends bytes 2-255, then goes on into its other
        // buffers, 762 bytes in all in the case measured. Choice: those
        // further 508 bytes are zeros (this model keeps no stale buffer
        // contents), and the last carries EOI.
        out.insert(out.end(), d.begin() + 2, d.end());
        out.insert(out.end(), overrun_bytes, 0);
    } else {
        // Choice: a last block whose byte 1 is 1 still sends byte 2, the
        // one byte a last block always holds.
        const std::size_t last = std::max<std::size_t>(d[1], 2);
        out.insert(out.end(), d.begin() + 2, d.begin() + std::ptrdiff_t(last) + 1);
    }
    return {r.busy, {}};
}

}  // namespace sim
