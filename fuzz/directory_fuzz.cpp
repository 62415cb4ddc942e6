// The directory read (OPEN "$", the listing parsed as it arrives, UNTALK,
// CLOSE) from a drive that sends fuzzed bytes with fuzzed end-or-identify,
// timing and faults. Every read ends within a bounded virtual time and
// leaves the PC clean and the records within their fields; and a listing
// sent by the book with any timing inside the published limits parses
// exactly as the same bytes sent with the typical timing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "busdriver/bus.h"
#include "frontend/directory.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzzed_machine.h"
#include "fuzz/fuzzed_talker.h"
#include "fuzz/pc_checks.h"
#include "fuzz/prepared_pc.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_platform.h"

namespace {

constexpr std::size_t max_bytes = 200;  // the header and five file lines
constexpr sim::Nanos ms = 1'000'000;

bool terminated(const char* text, std::size_t size) {
    return std::memchr(text, 0, size) != nullptr;
}

// What one read left: the status and every record, compared as bytes.
struct Outcome {
    bus_code status = 0;
    std::int16_t count = 0;
    bool cut = false;
    std::vector<char> header, entries;
    bool operator==(const Outcome&) const = default;
};

struct Run {
    fuzz::FuzzedTalk talk;
    Outcome outcome;
};

Run read_with(const std::uint8_t* data, std::size_t size, bool typical) {
    fuzz::FuzzInput in(data, size);
    sim::Machine machine = fuzz::prepared_pc(in.byte());
    sim::install_machine(&machine);
    const sim::Nanos start = machine.now();
    Run run{fuzz::fuzzed_talk(in, {max_bytes, true, typical}), {}};
    machine.bus().run_until(machine.now());
    sim::ScriptedDevice drive(machine.bus(), run.talk.script);

    // As a fresh program starts, but with records that show it if a read
    // claims one it never wrote.
    dir_count = 0;
    dir_cut = false;
    dir_header[0] = 0;
    std::memset(dir_table, 0x55, sizeof dir_table);
    read_directory(8);
    machine.bus().run_until(machine.now());

    Outcome& o = run.outcome;
    o.status = bus_status();
    o.count = dir_count;
    o.cut = dir_cut;
    fuzz::require(o.count >= 0 && o.count <= DIR_TABLE_SIZE, "record count out of the table");
    fuzz::require(terminated(dir_header, sizeof dir_header), "header text without its end");
    o.header.assign(dir_header, dir_header + std::strlen(dir_header));
    for (int i = 0; i < o.count; ++i) {
        const dir_entry& e = dir_table[i];
        fuzz::require(terminated(e.name, sizeof e.name) && terminated(e.type, sizeof e.type),
                      "a record's text without its end");
        const char* p = reinterpret_cast<const char*>(&e);
        o.entries.insert(o.entries.end(), p, p + sizeof e);
    }
    // Besides the drive's own stalls: a byte takes at most 8 ms, and the
    // read meets at most one time-out in each of its six bus steps.
    const sim::Nanos bound =
        run.talk.stalled + (max_bytes + 8) * 8 * ms + 6 * fuzz::shortened_timeout;
    fuzz::require(machine.now() - start < bound, "the read took longer than its bound");
    fuzz::require_pc_left_clean(machine, 0x378);
    sim::install_machine(nullptr);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Run fuzzed = read_with(data, size, false);
    if (fuzzed.talk.first_fault == fuzzed.talk.bytes.size()) {
        // Nothing outside the published limits: the timing must not show.
        const Run typical = read_with(data, size, true);
        fuzz::require(typical.talk.bytes == fuzzed.talk.bytes, "the twin sent other bytes");
        fuzz::require(fuzzed.outcome == typical.outcome,
                      "timing inside the limits changed what the listing parsed to");
    }
    return 0;
}
