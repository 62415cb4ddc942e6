#include "programs/sim-desk/sim_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "drive/faults/drive_power.h"
#include "drive/faults/fault_text.h"

namespace sim {

namespace {

using Error = std::optional<std::string>;

Error fail(const std::string& why) {
    return "kestrel-sim: " + why + " (see --help)";
}

// A whole unsigned number (decimal, or hex with 0x), within [low, high].
bool read_number(const std::string& text, std::uint64_t low, std::uint64_t high,
                 std::uint64_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno || *end || v < low || v > high) return false;
    value = v;
    return true;
}

// "FACTOR": a decimal number with up to two places, 1 to 100, in percent.
bool read_factor(const std::string& text, std::uint32_t& percent) {
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string places = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || places.size() > 2 || (dot != std::string::npos && places.empty()))
        return false;
    const auto units = parse_count(whole, 0, 100);
    places.resize(2, '0');
    const auto hundredths = parse_count(places, 0, 99);
    if (!units || !hundredths) return false;
    const std::uint64_t value = *units * 100 + *hundredths;
    if (value < 100 || value > 10000) return false;
    percent = std::uint32_t(value);
    return true;
}

// What an option's handler works on besides its value.
struct ParseState {
    SimOptions& out;
    bool lpt_given = false;  // the first --lpt empties the default table
};

// One option: adding an option is adding one entry to the table below.
struct OptionEntry {
    const char* name;        // "--lpt"
    const char* short_name;  // "-h", or null
    const char* value;       // the value's name in the help text; null for a flag
    const char* help;        // its lines in the help text, '\n' between them
    Error (*apply)(const std::string& value, ParseState& state);
};

const OptionEntry option_table[] = {
    {"--lpt", nullptr, "N=ADDR",
     "BIOS table entry: LPTN (1-4) at base ADDR (repeatable;\n"
     "the first --lpt replaces the default LPT1=0x378;\n"
     "ADDR 0 removes the entry; a port lies at 0x100 or above)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto eq = v.find('=');
         std::uint64_t lpt = 0, addr = 0;
         if (eq == std::string::npos || !read_number(v.substr(0, eq), 1, 4, lpt) ||
             !read_number(v.substr(eq + 1), 0, 0xFFFC, addr)) {
             return fail("--lpt takes N=ADDR with N 1 to 4 and ADDR a port base, not '" + v + "'");
         }
         if (!s.lpt_given) s.out.machine.lpt = {0, 0, 0, 0};
         s.lpt_given = true;
         s.out.machine.lpt[lpt - 1] = std::uint16_t(addr);
         return std::nullopt;
     }},
    {"--cable-lpt", nullptr, "N",
     "the LPT that the cable is plugged into, one in the\n"
     "table (default: the first one in the table)",
     [](const std::string& v, ParseState& s) -> Error {
         std::uint64_t n = 0;
         if (!read_number(v, 1, 4, n)) return fail("--cable-lpt takes 1 to 4");
         s.out.machine.cable_lpt = int(n);
         return std::nullopt;
     }},
    {"--cable-wiring", nullptr, "0|1", "how the cable is wired: 0 Tamlink, 1 X1541 (default 1)",
     [](const std::string& v, ParseState& s) -> Error {
         std::uint64_t n = 0;
         if (!read_number(v, 0, 1, n)) return fail("--cable-wiring takes 0 or 1");
         s.out.machine.cable_wiring = int(n);
         return std::nullopt;
     }},
    {"--io-ns", nullptr, "N",
     "virtual cost of one port access in ns (default 1000;\n"
     "the driver works from 100 to 11000)",
     [](const std::string& v, ParseState& s) -> Error {
         std::uint64_t n = 0;
         if (!read_number(v, 1, 1000000000, n)) {
             return fail("--io-ns takes a number of nanoseconds from 1");
         }
         s.out.machine.io_ns = n;
         return std::nullopt;
     }},
    {"--irq-us", nullptr, "N", "time spent in each timer interrupt in us (default 0)",
     [](const std::string& v, ParseState& s) -> Error {
         std::uint64_t n = 0;
         if (!read_number(v, 0, 1000000, n)) return fail("--irq-us takes a number of microseconds");
         s.out.machine.irq_ns = n * 1000;
         return std::nullopt;
     }},
    {"--trace", nullptr, "FILE",
     "write every bus line change to FILE (VCD); never\n"
     "the disk image itself",
     [](const std::string& v, ParseState& s) -> Error {
         if (v.empty()) return fail("--trace needs a file name");
         s.out.trace_path = v;
         return std::nullopt;
     }},
    {"--disk", nullptr, "FILE",
     "D64 image in the drive, a regular file (default:\n"
     "built-in demo disk)",
     [](const std::string& v, ParseState& s) -> Error {
         if (v.empty()) return fail("--disk needs a file name");
         s.out.disk_path = v;
         return std::nullopt;
     }},
    {"--write-protect", nullptr, nullptr, "the disk's write-protect tab is covered",
     [](const std::string&, ParseState& s) -> Error {
         s.out.write_protect = true;
         return std::nullopt;
     }},
    {"--save-disk", nullptr, "FILE",
     "at the end, save the disk as written to FILE (the\n"
     "--disk image itself is never changed)",
     [](const std::string& v, ParseState& s) -> Error {
         if (v.empty()) return fail("--save-disk needs a file name");
         s.out.save_disk_path = v;
         return std::nullopt;
     }},
    {"--drive-device", nullptr, "N", "the drive's device number, 8-11 (default 8)",
     [](const std::string& v, ParseState& s) -> Error {
         std::uint64_t n = 0;
         if (!read_number(v, 8, 11, n)) return fail("--drive-device takes 8 to 11");
         s.out.drive_device = int(n);
         return std::nullopt;
     }},
    {"--no-drive", nullptr, nullptr, "nothing on the bus but the cable",
     [](const std::string&, ParseState& s) -> Error {
         s.out.no_drive = true;
         return std::nullopt;
     }},
    {"--drive-timing", nullptr, "T", "typical, fast, slow or random:SEED (default typical)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto timing = parse_timing_setting(v);
         if (!timing) return fail("--drive-timing takes typical, fast, slow or random:SEED");
         s.out.drive_timing = *timing;
         return std::nullopt;
     }},
    {"--power-on-at", nullptr, "MS",
     "switch the drive on at virtual time MS (default: it\n"
     "was switched on long before)",
     [](const std::string& v, ParseState& s) -> Error {
         std::uint64_t n = 0;
         if (!read_number(v, 0, 86400000, n))
             return fail("--power-on-at takes a time in milliseconds");
         s.out.power_on_at_ms = n;
         return std::nullopt;
     }},
    {"--head-at", nullptr, "TRACK",
     "the drive's head stands on TRACK (1-40) at power-on,\n"
     "its motor stopped (default 18)",
     [](const std::string& v, ParseState& s) -> Error {
         std::uint64_t n = 0;
         if (!read_number(v, 1, 40, n)) return fail("--head-at takes a track from 1 to 40");
         s.out.head_at_track = int(n);
         return std::nullopt;
     }},
    {"--drive-off-at", nullptr, "MS",
     "the drive loses power at virtual time MS: its lines\n"
     "let go, nothing answers (default: never)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto at = parse_drive_off_at(v);
         if (!at) return fail("--drive-off-at takes a time in milliseconds");
         s.out.drive_off_at = *at;
         return std::nullopt;
     }},
    {"--stuck", nullptr, "LINE",
     "a broken device holds LINE (atn, clk or data) low\n"
     "from the start (repeatable)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto stuck = parse_stuck(v);
         if (!stuck) return fail("--stuck takes atn, clk or data, not '" + v + "'");
         s.out.stuck_lines.push_back(*stuck);
         return std::nullopt;
     }},
    {"--stuck-at", nullptr, "LINE:MS", "as --stuck, from virtual time MS on (repeatable)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto stuck = parse_stuck_at(v);
         if (!stuck)
             return fail("--stuck-at takes LINE:MS, LINE atn, clk or data, not '" + v + "'");
         s.out.stuck_lines.push_back(*stuck);
         return std::nullopt;
     }},
    {"--glitch", nullptr, "LINE:N[:SEED]",
     "short pulls (0.5-5 us) on LINE at random moments,\n"
     "N (1-100000) a second on average; the same\n"
     "moments for the same SEED (default 1; repeatable)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto glitch = parse_glitch(v);
         if (!glitch) return fail("--glitch takes LINE:N[:SEED], N 1 to 100000, not '" + v + "'");
         s.out.glitches.push_back(*glitch);
         return std::nullopt;
     }},
    {"--stall", nullptr, "MS:US",
     "the PC stops running the program for US us (1 to\n"
     "10000000) at virtual time MS, on top of --irq-us\n"
     "(repeatable)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto stall = parse_stall(v);
         if (!stall) return fail("--stall takes MS:US, US 1 to 10000000, not '" + v + "'");
         s.out.machine.stalls.push_back(*stall);
         return std::nullopt;
     }},
    {"--slow-drive", nullptr, "FACTOR",
     "every bus interval of the drive is its published\n"
     "maximum times FACTOR (1 to 100, e.g. 1.5)",
     [](const std::string& v, ParseState& s) -> Error {
         if (!read_factor(v, s.out.slow_drive_percent))
             return fail("--slow-drive takes a factor from 1 to 100, not '" + v + "'");
         return std::nullopt;
     }},
    {"--port61", nullptr, "VALUE",
     "port 0x61 at start; bit 0 is timer channel 2's gate\n"
     "(default 0)",
     [](const std::string& v, ParseState& s) -> Error {
         std::uint64_t n = 0;
         if (!read_number(v, 0, 0xFF, n)) return fail("--port61 takes a byte, 0 to 0xFF");
         s.out.machine.system_control = std::uint8_t(n);
         return std::nullopt;
     }},
    {"--stats", nullptr, nullptr,
     "at exit, print virtual time, port accesses and host\n"
     "time on standard error",
     [](const std::string&, ParseState& s) -> Error {
         s.out.stats = true;
         return std::nullopt;
     }},
    {"--help", "-h", nullptr, "this text",
     [](const std::string&, ParseState& s) -> Error {
         s.out.help = true;
         return std::nullopt;
     }},
};

const OptionEntry* find_option(const std::string& name) {
    for (const OptionEntry& e : option_table) {
        if (name == e.name || (e.short_name && name == e.short_name)) return &e;
    }
    return nullptr;
}

// Ports of the PC that the program itself uses: the timer, the system
// control port and the keyboard controller. Everything below 0x100 is the
// main board's; a parallel port there would shadow one of them.
constexpr std::uint32_t lowest_card_port = 0x100;

Error check_lpt_table(const MachineConfig& machine) {
    for (int i = 0; i < 4; i++) {
        const std::uint32_t base = machine.lpt[std::size_t(i)];
        if (base != 0 && base < lowest_card_port) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "--lpt %d=0x%x: its registers 0x%x-0x%x lie below 0x100, among the main "
                          "board's ports (timer 0x40-0x43, 0x61, keyboard controller 0x64)",
                          i + 1, unsigned(base), unsigned(base), unsigned(base + 2));
            return fail(text);
        }
    }
    const int cable = machine.cable_lpt;
    if (cable >= 1 && cable <= 4 && machine.lpt[std::size_t(cable - 1)] == 0) {
        return fail("--cable-lpt " + std::to_string(cable) + ": LPT" + std::to_string(cable) +
                    " is not in the BIOS table");
    }
    return std::nullopt;
}

}  // namespace

namespace {

Error parse_in_order(const std::vector<std::string>& args, SimOptions& out,
                     const SimParseRules& rules) {
    ParseState state{out};
    out.program_args.clear();
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        if (arg == "--") {
            const std::size_t from = rules.pass_other_options ? i : i + 1;
            out.program_args.insert(out.program_args.end(), args.begin() + std::ptrdiff_t(from),
                                    args.end());
            break;
        }
        // KESTREL's own arguments never start with '-'.
        if (arg.empty() || arg[0] != '-') {
            out.program_args.push_back(arg);
            continue;
        }
        // "--name=value" as well as "--name value".
        std::string name = arg;
        std::optional<std::string> value;
        const auto eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const OptionEntry* option = find_option(name);
        if (!option && rules.pass_other_options) {
            out.program_args.push_back(arg);
            continue;
        }
        if (!option) return fail("unknown option " + arg);
        if (!option->value && value) return fail(name + " takes no value");
        if (option->value && !value) {
            if (i + 1 >= args.size()) return fail(name + " needs a value");
            value = args[++i];
        }
        if (auto error = option->apply(value ? *value : std::string(), state)) return error;
    }
    return check_lpt_table(out.machine);
}

}  // namespace

std::optional<std::string> parse_sim_options(const std::vector<std::string>& args, SimOptions& out,
                                             const SimParseRules& rules) {
    auto error = parse_in_order(args, out, rules);
    const std::string own = "kestrel-sim: ";
    if (error && error->rfind(own, 0) == 0)
        *error = rules.program + (": " + error->substr(own.size()));
    return error;
}

std::string sim_help_text() {
    return "kestrel-sim [OPTIONS] port [device [cable]]\n"
           "Runs KESTREL on a simulated PC with a simulated 1541 on its serial bus.\n"
           "Options may stand anywhere before a \"--\"; every other argument, and all\n"
           "after \"--\", is KESTREL's own command line.\n" +
           sim_option_help() +
           "Exit status: KESTREL's own (0, or 1 for a refused argument), or 2 when\n"
           "kestrel-sim cannot run as asked (an option, the disk, the trace, or\n"
           "standard output that cannot be written).\n";
}

std::string sim_option_help() {
    std::string text;
    constexpr std::size_t help_column = 25;
    for (const OptionEntry& e : option_table) {
        std::string left = "  ";
        if (e.short_name) left += std::string(e.short_name) + ", ";
        left += e.name;
        if (e.value) left += std::string(" ") + e.value;
        left.resize(std::max(left.size() + 1, help_column), ' ');
        const std::string help = e.help;
        std::size_t from = 0;
        for (;;) {
            const auto end = help.find('\n', from);
            text += left + help.substr(from, end - from) + "\n";
            if (end == std::string::npos) break;
            from = end + 1;
            left.assign(help_column, ' ');
        }
    }
    return text;
}

}  // namespace sim
