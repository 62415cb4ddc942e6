// A talker on the bus that sends fuzzed bytes: each byte with or without
// end-or-identify, with its own timing inside the published limits, or with
// a fault (a stall before it, stopping mid-byte, letting go of the bus, a
// late answer). The script answers the PC's TALK and secondary first, and
// after its last byte (or the first one with EOI) takes the UNTALK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drive/scripted_device.h"
#include "fuzz/fuzz_input.h"

namespace fuzz {

struct FuzzedTalk {
    sim::Script script;
    // The bytes as the talker means to send them, up to the first with EOI
    // (or all, if none has it).
    std::vector<std::uint8_t> bytes;
    bool last_has_eoi = false;
    // Index of the first byte sent with a fault; bytes.size() if none.
    std::size_t first_fault = 0;
    // Time the talker stands still on purpose, all stalls together.
    sim::Nanos stalled = 0;
};

// Reads up to `max_bytes` records of three bytes (value, flags, parameter).
FuzzedTalk fuzzed_talk(FuzzInput& in, std::size_t max_bytes);

}  // namespace fuzz
