// The driver receiving from a talker that sends fuzzed bytes with fuzzed
// end-or-identify, timing and faults, on a simulated PC of fuzzed speed:
// TALK, secondary, bytes until EOI or a failure, UNTALK. Every run ends
// within a bounded virtual time; every byte the talker sent within the
// published timing before its first fault arrives as sent, and EOI is
// reported exactly on the byte that carried it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "busdriver/bus.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzzed_talker.h"
#include "fuzz/pc_checks.h"
#include "fuzz/prepared_pc.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_platform.h"

namespace {

constexpr std::size_t max_bytes = 40;
constexpr sim::Nanos ms = 1'000'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    sim::Machine machine = fuzz::prepared_pc(in.byte());
    sim::install_machine(&machine);
    const sim::Nanos start = machine.now();

    fuzz::FuzzedTalk talk = fuzz::fuzzed_talk(in, {max_bytes});
    machine.bus().run_until(machine.now());
    sim::ScriptedDevice talker(machine.bus(), talk.script);

    std::vector<std::uint8_t> got;
    std::vector<bus_code> status;
    bus_talk(8);
    const bus_code talk_status = bus_status();
    if (talk_status == BUS_OK) bus_talk_secondary(0x60);
    const bus_code secondary_status = bus_status();
    if (talk_status == BUS_OK && secondary_status == BUS_OK) {
        while (got.size() < max_bytes + 2) {
            got.push_back(bus_receive_byte());
            status.push_back(bus_status());
            if (status.back() != BUS_OK) break;
        }
    }
    bus_untalk();
    machine.bus().run_until(machine.now());

    for (bus_code s : status)
        fuzz::require(s == BUS_OK || s == BUS_EOI || s == BUS_READ_TIMEOUT || s == BUS_DATA_NOISE,
                      "a receive gave a status it never gives");
    // The driver's waits are bounded: besides the talker's own stalls, a
    // byte takes at most 8 ms (a 5.2 ms gap and 1.6 ms of bits), and the
    // run meets at most two time-outs (one receive, the UNTALK).
    const sim::Nanos bound = talk.stalled + (max_bytes + 2) * 8 * ms + 500 * ms;
    fuzz::require(machine.now() - start < bound, "the run took longer than its bound");
    fuzz::require_pc_left_clean(machine, 0x378);

    // Everything before the first fault went by the book.
    fuzz::require(talk.first_fault == 0 || (talk_status == BUS_OK && secondary_status == BUS_OK),
                  "TALK failed with a talker that answers");
    for (std::size_t i = 0; i < talk.first_fault; ++i) {
        fuzz::require(i < got.size(), "a byte sent by the book was not received");
        fuzz::require(got[i] == talk.bytes[i], "a byte arrived changed");
        const bool last = i + 1 == talk.bytes.size() && talk.last_has_eoi;
        fuzz::require(status[i] == (last ? BUS_EOI : BUS_OK),
                      last ? "EOI not reported on the byte that had it"
                           : "a byte without EOI reported as failed or last");
    }
    sim::install_machine(nullptr);
    return 0;
}
