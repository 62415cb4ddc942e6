// A talker on the bus that sends fuzzed bytes: each byte with or without
// end-or-identify, with its own timing inside the published limits, or with
// a fault (a stall before it, stopping mid-byte, letting go of the bus, a
// late answer). The script answers the PC's TALK and secondary first, and
// after its last byte (or the first one with EOI) takes the UNTALK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "testkit/scripted_device.h"

namespace fuzz {

struct FuzzedTalk {
    sim::Script script;
    // The bytes as the talker means to send them, up to the first with EOI
    // (or all, if none has it).
    std::vector<std::uint8_t> bytes;
    bool last_has_eoi = false;
    // Index of the first byte sent with a fault; bytes.size() if none.
    std::size_t first_fault = 0;
    // Time the talker stands still on purpose, all stalls together (at
    // most 255 ms: later stall records send their byte by the book).
    sim::Nanos stalled = 0;
};

struct TalkShape {
    std::size_t max_bytes = 40;
    // The channel is opened first (LISTEN, OPEN, a name, UNLISTEN) and
    // closed after the UNTALK (LISTEN, CLOSE, UNLISTEN), as the driver
    // reads a channel of its own.
    bool opened = false;
    // Every byte with the typical timing and no fault, EOI as given: the
    // same bytes by the book, to compare with.
    bool typical_timing = false;
};

// Reads up to `shape.max_bytes` records of three bytes: the value, flags
// (bit 0 EOI, bits 1-3 the timing or fault) and the timing's parameter.
FuzzedTalk fuzzed_talk(FuzzInput& in, const TalkShape& shape);

}  // namespace fuzz
