/*
 * Turns the simulator's leading command-line options into a SimOptions and hands the remaining
 * arguments on for the simulated program. One pass goes from left to right, so a repeated
 * single-value option keeps its last value, while --lpt entries add up. Numbers go through one
 * range-checked reader, and the first bad option ends the pass with a message for the user.
 */
#include "platform/sim/sim_options.h"

#include <cerrno>
#include <cstdlib>

namespace sim {

const char* const sim_help_text =
    "kestrel-sim [OPTIONS] port [device [cable]]\n"
    "Runs KESTREL on a simulated PC with a simulated 1541 on its serial bus.\n"
    "Options come first; the rest is KESTREL's own command line.\n"
    "  --lpt N=ADDR           BIOS table entry: LPTN (1-4) at base ADDR (repeatable;\n"
    "                         the first --lpt replaces the default LPT1=0x378;\n"
    "                         ADDR 0 removes the entry)\n"
    "  --cable-lpt N          the LPT that the cable is plugged into (default: the\n"
    "                         first one in the table)\n"
    "  --cable-wiring 0|1     how the cable is wired: 0 Tamlink, 1 X1541 (default 1)\n"
    "  --io-ns N              virtual cost of one port access in ns (default 1000)\n"
    "  --irq-us N             time spent in each timer interrupt in us (default 0)\n"
    "  --trace FILE           write every bus line change to FILE (VCD)\n"
    "  --disk FILE            D64 image in the drive (default: built-in demo disk)\n"
    "  --drive-device N       the drive's device number, 8-11 (default 8)\n"
    "  --no-drive             nothing on the bus but the cable\n"
    "  --drive-timing T       typical, fast, slow or random:SEED (default typical)\n"
    "  --power-on-at MS       switch the drive on at virtual time MS (default: it\n"
    "                         was switched on long before)\n"
    "  --stats                at exit, print virtual time, port accesses and host\n"
    "                         time on standard error\n"
    "  --help                 this text\n";

namespace {

// A whole unsigned number (decimal, or hex with 0x), within [low, high].
bool read_number(const std::string& text, std::uint64_t low, std::uint64_t high,
                 std::uint64_t& value) {
    // strtoull takes a sign and would wrap "-1" round to the largest 64-bit value, so a sign in
    // front is refused here.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    // strtoull sets errno on overflow but never clears it, so an old error would otherwise reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // A character left over, as in "12x", fails through *end. `value` is written only on success.
    if (errno || *end || v < low || v > high) return false;
    value = v;
    return true;
}

}  // namespace

// Returns nothing on success, or the message to print. After an error `out` keeps the options read
// before it, but program_args is not yet filled in. --help only sets its flag, so a bad option
// after it is still reported.
std::optional<std::string> parse_sim_options(const std::vector<std::string>& args,
                                             SimOptions& out) {
    bool lpt_given = false;
    std::size_t i = 0;
    // The first argument without "--" in front ends the options, so a "-x" already belongs to the
    // program. A bare "--" ends them too and is itself dropped.
    for (; i < args.size() && args[i].rfind("--", 0) == 0; i++) {
        const std::string& opt = args[i];
        if (opt == "--") {
            i++;
            break;
        }
        const bool has_value = i + 1 < args.size();
        // Steps `i` onto the value, and the loop's own step then passes it. Call it once per
        // option, and only when has_value holds. The value is taken as it stands, even if it
        // starts with "--".
        auto value_of = [&]() -> std::string { return args[++i]; };
        auto bad = [&](const std::string& why) {
            return std::optional<std::string>("kestrel-sim: " + why + " (see --help)");
        };
        std::uint64_t n = 0;
        if (opt == "--help") {
            out.help = true;
        } else if (opt == "--stats") {
            out.stats = true;
        } else if (opt == "--no-drive") {
            // Options without a value are matched before the has_value test, so that they may come
            // last on the line.
            out.no_drive = true;
        } else if (!has_value &&
                   (opt == "--lpt" || opt == "--cable-lpt" || opt == "--cable-wiring" ||
                    opt == "--io-ns" || opt == "--irq-us" || opt == "--trace" || opt == "--disk" ||
                    opt == "--drive-device" || opt == "--drive-timing" || opt == "--power-on-at")) {
            return bad(opt + " needs a value");
        } else if (opt == "--lpt") {
            const std::string v = value_of();
            const auto eq = v.find('=');
            std::uint64_t lpt = 0, addr = 0;
            if (eq == std::string::npos || !read_number(v.substr(0, eq), 1, 4, lpt) ||
                !read_number(v.substr(eq + 1), 0, 0xFFFC, addr)) {
                return bad("--lpt takes N=ADDR with N 1 to 4 and ADDR a port base, not '" + v +
                           "'");
            }
            // Only the first valid --lpt clears the default table: "--lpt 2=0x278" alone leaves
            // LPT1 empty, and a later "--lpt 1=0x378" then adds to it.
            if (!lpt_given) out.machine.lpt = {0, 0, 0, 0};
            lpt_given = true;
            out.machine.lpt[lpt - 1] = std::uint16_t(addr);
        } else if (opt == "--cable-lpt") {
            if (!read_number(value_of(), 1, 4, n)) return bad("--cable-lpt takes 1 to 4");
            out.machine.cable_lpt = int(n);
        } else if (opt == "--cable-wiring") {
            if (!read_number(value_of(), 0, 1, n)) return bad("--cable-wiring takes 0 or 1");
            out.machine.cable_wiring = int(n);
        } else if (opt == "--io-ns") {
            // Zero is refused because the machine divides by this cost to count port accesses.
            if (!read_number(value_of(), 1, 1000000000, n)) {
                return bad("--io-ns takes a number of nanoseconds from 1");
            }
            out.machine.io_ns = n;
        } else if (opt == "--irq-us") {
            if (!read_number(value_of(), 0, 1000000, n)) {
                return bad("--irq-us takes a number of microseconds");
            }
            // At most 1,000,000 us, which is 1,000,000,000 ns. With 0 the machine plans no timer
            // interrupts.
            out.machine.irq_ns = n * 1000;
        } else if (opt == "--trace") {
            out.trace_path = value_of();
        } else if (opt == "--disk") {
            out.disk_path = value_of();
        } else if (opt == "--drive-device") {
            if (!read_number(value_of(), 8, 11, n)) return bad("--drive-device takes 8 to 11");
            out.drive_device = int(n);
        } else if (opt == "--drive-timing") {
            const auto timing = parse_timing_setting(value_of());
            if (!timing) return bad("--drive-timing takes typical, fast, slow or random:SEED");
            out.drive_timing = *timing;
        } else if (opt == "--power-on-at") {
            // The limit is 24 hours, so the later conversion to nanoseconds, at most 8.64e13, fits
            // easily in 64 bits.
            if (!read_number(value_of(), 0, 86400000, n)) {
                return bad("--power-on-at takes a time in milliseconds");
            }
            out.power_on_at_ms = n;
        } else {
            return bad("unknown option " + opt);
        }
    }
    // `i` is now at the first argument not consumed, or at the end, which gives an empty list. For
    // "--stats -- --x" it is 2, and the program gets "--x".
    out.program_args.assign(args.begin() + std::ptrdiff_t(i), args.end());
    return std::nullopt;
}

}  // namespace sim
