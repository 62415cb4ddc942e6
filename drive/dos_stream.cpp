#include "drive/dos_stream.h"

namespace sim {

namespace {
// A real drive searching a chain that loops through sectors with nothing to
// send would hold the bus for ever. Choice: after this many reads without a
// byte the channel reports nothing to send for now (and goes on searching
// when asked again), so that the simulation never hangs.
constexpr int empty_reads_per_peek = 256;
}  // namespace

TalkByte ByteStream::peek(Nanos now, DosError& error) {
    Nanos busy = 0;
    int empty = 0;
    while (!finished_ && !failed_ && bytes_.size() - head_ < 2 && empty < empty_reads_per_peek) {
        if (head_ > 4096) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(head_));
            head_ = 0;
        }
        const std::size_t before = bytes_.size();
        const Produced p = produce(now + busy, bytes_);
        busy += p.busy;
        if (p.error.failed()) {
            failed_ = true;
            error = p.error;
            bytes_.clear();
            head_ = 0;
        }
        empty = bytes_.size() == before ? empty + 1 : 0;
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
    if (d[0] == 0) {
        // Choice: a last block whose byte 1 points before byte 2 still sends
        // byte 2, the one byte a last block always holds.
        const std::size_t last = std::max<std::size_t>(d[1], 2);
        out.insert(out.end(), d.begin() + 2, d.begin() + std::ptrdiff_t(last) + 1);
        finish();
    } else {
        out.insert(out.end(), d.begin() + 2, d.end());
        track_ = d[0], sector_ = d[1];
    }
    return {r.busy, {}};
}

}  // namespace sim
