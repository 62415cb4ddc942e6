// The drive's DOS fed fuzzed OPEN names, commands and secondary addresses
// on the demo disk, as its bus engine would hand them over: a short program
// of steps. Every read ends (a byte limit stands for the PC giving up), and
// the status message stays well-formed after every step.
#include <cstddef>
#include <cstdint>

#include "drive/disk/demo_disk.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "testkit/cbmdos_harness.h"

namespace {

// More than any listing, file or buffer of the demo disk holds; a stream
// that goes on past it is read no further.
constexpr std::size_t read_limit = 16384;
// No single disk job or command keeps the drive busy this long.
constexpr sim::Nanos busy_limit = 600'000'000'000;  // ten minutes

enum Step : std::uint8_t {
    open_named,     // OPEN sa,name
    send_command,   // a command on channel 15
    read_channel,   // TALK sa, bytes until EOI
    close_channel,  // CLOSE sa
    listen_raw,     // any secondary byte after LISTEN, bytes, EOI or not
    talk_raw,       // any secondary byte after TALK
    power_on,       // the DOS's reset
    step_kinds,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once: a fresh copy per input keeps every run independent.
    static const sim::D64Image demo = sim::make_demo_disk();
    fuzz::FuzzInput in(data, size);
    kestrel_test::DosHarness h(demo);
    for (int steps = 0; steps < 64 && !in.empty(); ++steps) {
        const std::uint8_t kind = in.byte() % step_kinds;
        const int sa = in.byte() & 0x0F;
        sim::Nanos busy = 0;
        switch (kind) {
            case open_named:
                busy = h.open(sa, in.text());
                break;
            case send_command:
                busy = h.command(in.text());
                break;
            case read_channel: {
                const auto r = h.read(sa, read_limit);
                busy = r.busy;
                if (sa == 15) {
                    fuzz::require(r.eoi, "status read ends without EOI");
                    if (r.bytes.back() != '\r') {
                        // The answer to a memory read (M-R) comes first, EOI on
                        // its CR (a memory byte may be a CR too); the message
                        // follows on the next read.
                        const auto message = h.read(15, read_limit);
                        fuzz::require(message.eoi && message.bytes.back() == '\r',
                                      "status read ends without CR");
                    }
                }
                break;
            }
            case close_channel:
                h.close(sa);
                break;
            case listen_raw: {
                const std::uint8_t secondary = in.byte();
                const bool eoi = in.flag();
                busy = h.send(secondary, in.text(), eoi);
                break;
            }
            case talk_raw:
                busy = h.read_with(in.byte(), read_limit).busy;
                break;
            case power_on:
                h.dos.reset(h.now);
                break;
        }
        // Lost for good ("U" alone jumps into RAM) is the drive's own answer;
        // anything else ends within minutes.
        fuzz::require(busy == sim::lost_until_reset || busy < busy_limit,
                      "a step kept the drive busy for minutes");
        fuzz::require_status_message(h.dos.status());
    }
    return 0;
}
