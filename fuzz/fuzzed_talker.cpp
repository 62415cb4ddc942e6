#include "fuzz/fuzzed_talker.h"

namespace fuzz {

namespace {

using sim::Line;
constexpr sim::Nanos us = 1000;
constexpr sim::Nanos max_stalled = 255'000 * us;  // all stalls of a talk together

enum Kind : std::uint8_t {
    typical,        // the drive's typical timing
    slow_gap,       // Tbb from 100 us to 5.2 ms (no maximum is published)
    any_response,   // Tne anywhere from 0 to 200 us (its maximum)
    short_bits,     // Ts and Tv from 20 us (their minimum) to 83 us
    stall,          // fault: the talker stands still up to 255 ms before the byte
    stop_mid_byte,  // fault: sends 0-7 bits, then nothing more
    vanish,         // fault: lets go of every line and stops
    late_response,  // fault: Tne beyond its 200 us maximum
};

// The first `bits` bits of a byte, as Script::send_byte sends them.
void send_bits(sim::Script& s, std::uint8_t value, int bits, const sim::TalkerTiming& t) {
    s.delay(t.between_bytes).release(Line::clk).wait_high(Line::data).delay(t.non_eoi_response);
    s.pull(Line::clk);
    for (int bit = 0; bit < bits; ++bit) {
        if (value & (1u << bit))
            s.release(Line::data);
        else
            s.pull(Line::data);
        s.delay(t.bit_setup).release(Line::clk).delay(t.bit_valid).pull(Line::clk);
        s.release(Line::data);
    }
}

}  // namespace

FuzzedTalk fuzzed_talk(FuzzInput& in, const TalkShape& shape) {
    FuzzedTalk talk;
    const sim::ListenerTiming listen{};
    sim::Script& s = talk.script;
    if (shape.opened) {
        // LISTEN, OPEN, the name (its last byte with EOI), UNLISTEN.
        s.answer_attention().receive_byte(listen).receive_byte(listen);
        s.receive_byte(listen).answer_attention().receive_byte(listen);
        s.wait_high(Line::atn).release_all();
    }
    s.answer_attention().receive_byte(listen).receive_byte(listen).take_turnaround();
    constexpr std::size_t none = ~std::size_t(0);
    std::size_t first_fault = none;
    bool ended = false;  // the script stops without taking the UNTALK
    while (talk.bytes.size() < shape.max_bytes && !in.empty()) {
        const std::uint8_t value = in.byte(), flags = in.byte(), p = in.byte();
        const bool eoi = flags & 1;
        sim::TalkerTiming t{};
        bool fault = false;
        switch (shape.typical_timing ? typical : Kind((flags >> 1) & 7)) {
            case typical:
                break;
            case slow_gap:
                t.between_bytes = 100 * us + p * 20 * us;
                break;
            case any_response:
                t.non_eoi_response = p * 200 * us / 255;
                break;
            case short_bits:
                t.bit_setup = 20 * us + p / 4 * us;
                t.bit_valid = 20 * us + (p & 0x3F) * us;
                break;
            case stall:
                // Stalls beyond the first 255 ms of a talk only repeat the
                // same wait at the cost of the run's speed: the byte then
                // goes by the book.
                if (talk.stalled + p * 1000 * us > max_stalled) break;
                fault = true;
                t.between_bytes += p * 1000 * us;
                talk.stalled += p * 1000 * us;
                break;
            case stop_mid_byte:
                fault = ended = true;
                send_bits(s, value, p % 8, t);
                break;
            case vanish:
                fault = ended = true;
                s.release_all();
                break;
            case late_response:
                fault = true;
                t.non_eoi_response = 201 * us + p * 10 * us;
                break;
        }
        if (fault && first_fault == none) first_fault = talk.bytes.size();
        talk.bytes.push_back(value);
        if (ended) break;
        s.send_byte(value, eoi, t);
        if (eoi) {
            talk.last_has_eoi = true;
            break;
        }
    }
    if (!ended) {
        // Done talking: let go of CLK, then take the UNTALK.
        s.release(Line::clk).answer_attention().receive_byte(listen);
        s.wait_high(Line::atn).release_all();
        // LISTEN, CLOSE (ATN let go after it), UNLISTEN.
        if (shape.opened) {
            s.answer_attention().receive_byte(listen).receive_byte(listen).wait_high(Line::atn);
            s.answer_attention().receive_byte(listen).wait_high(Line::atn).release_all();
        }
    }
    talk.first_fault = first_fault == none ? talk.bytes.size() : first_fault;
    return talk;
}

}  // namespace fuzz
