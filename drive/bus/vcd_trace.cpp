#include "drive/bus/vcd_trace.h"

#include <cinttypes>

namespace sim {

namespace {

// Identifier characters of the three wires, in Line order.
constexpr char wire_id[3] = {'!', '"', '#'};
constexpr Line wires[3] = {Line::atn, Line::clk, Line::data};

}  // namespace

VcdTrace::VcdTrace(Bus& bus, const std::string& path) : bus_(bus) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        failed_ = true;
        return;
    }
    // Bus traces run to millions of lines; write in large blocks.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    std::fputs(
        "$timescale 1 ns $end\n"
        "$scope module bus $end\n"
        "$var wire 1 ! atn $end\n"
        "$var wire 1 \" clk $end\n"
        "$var wire 1 # data $end\n"
        "$upscope $end\n"
        "$enddefinitions $end\n",
        file_);
    // The initial values are the levels at the end of the instant the trace
    // starts in, written at #0 by the first flush.
    pending_ = bus.levels() & traced;
    pending_at_ = bus.now();
    has_pending_ = true;
    bus_.attach(this);
}

VcdTrace::~VcdTrace() {
    close();
}

void VcdTrace::lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) {
    if (!(changed & traced)) return;
    if (has_pending_ && now != pending_at_) flush_instant();
    pending_ = levels & traced;
    pending_at_ = now;
    has_pending_ = true;
}

void VcdTrace::flush_instant() {
    has_pending_ = false;
    if (!initial_written_) {
        initial_written_ = true;
        std::fputs("#0\n", file_);
        for (int i = 0; i < 3; ++i) {
            std::fprintf(file_, "%c%c\n", (pending_ & line_bit(wires[i])) ? '1' : '0', wire_id[i]);
        }
        written_ = pending_;
        return;
    }
    const std::uint8_t diff = pending_ ^ written_;
    if (!diff) return;  // a glitch within one instant: nothing to show
    std::fprintf(file_, "#%" PRIu64 "\n", std::uint64_t(pending_at_));
    last_written_at_ = pending_at_;
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t bit = line_bit(wires[i]);
        if (diff & bit) std::fprintf(file_, "%c%c\n", (pending_ & bit) ? '1' : '0', wire_id[i]);
    }
    written_ = pending_;
}

bool VcdTrace::close() {
    if (!file_) return !failed_;
    bus_.detach(this);
    if (has_pending_) flush_instant();
    // The decoder drops changes after the last timestamp: end on a later one.
    Nanos end = bus_.now();
    if (end <= last_written_at_) end = last_written_at_ + 1;
    std::fprintf(file_, "#%" PRIu64 "\n", std::uint64_t(end));
    if (std::ferror(file_)) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace sim
