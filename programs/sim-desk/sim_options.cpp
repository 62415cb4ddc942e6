/*
 * Turns the command line into a SimOptions and produces the help text, both from one table of
 * options. The parser looks each name up in the table and runs that entry's handler, which checks
 * the value and stores it; arguments meant for the simulated program are set aside in order. Rules
 * that span several options are checked after the last argument, because options may come in any
 * order. File names are only stored, and no file is opened here. An error is returned as a
 * finished message, and its absence means success.
 */
#include "programs/sim-desk/sim_options.h"

#include <algorithm>
#include <cstdio>

#include "programs/sim-desk/option_values.h"

namespace sim {

namespace {

using Error = std::optional<std::string>;

const char* program_name(SimProgram program) {
    return program == SimProgram::kestrel_com_sim ? "kestrel-com-sim" : "kestrel-sim";
}

// What an option's handler works on besides its value.
struct ParseState {
    SimOptions& out;
    const SimParseRules& rules;
    bool lpt_given = false;  // the first --lpt empties the default table

    // A handler returns this result directly, so a message reads like "kestrel-sim: --cable-lpt
    // takes 1 to 4 (see --help)".
    Error fail(const std::string& why) const {
        return std::string(rules.program) + ": " + why + " (see --help)";
    }
};

// One option: adding an option is adding one entry to the table below.
struct OptionEntry {
    const char* name;        // "--lpt"
    const char* short_name;  // "-h", or null
    const char* value;       // the value's name in the help text; null for a flag
    const char* help;        // its lines in the help text, '\n' between them
    // A plain function pointer, so the lambdas in the table can capture nothing; all that a
    // handler needs has to come through `state`. A flag's handler is given an empty string.
    Error (*apply)(const std::string& value, ParseState& state);
    bool dos_only = false;  // kestrel-com-sim's own
};

// The order here is the order of the help text. Lookup takes the first entry that matches, so
// names must stay unique among the options that one program takes.
const OptionEntry option_table[] = {
    {"--lpt", nullptr, "N=ADDR",
     "BIOS table entry: LPTN (1-4) at base ADDR (repeatable;\n"
     "the first --lpt replaces the default LPT1=0x378;\n"
     "ADDR 0 removes the entry; a port lies at 0x100 or above)",
     [](const std::string& v, ParseState& s) -> Error {
         // Without an '=' the whole text is read as N and the address stays empty, so "--lpt 1" is
         // refused. The upper limit 0xFFFC keeps the base and the registers just after it within
         // 16-bit port numbers.
         const auto eq = v.find('=');
         const auto lpt = read_number(std::string_view(v).substr(0, eq), 1, 4);
         const auto addr = eq == std::string::npos
                               ? std::nullopt
                               : read_number(std::string_view(v).substr(eq + 1), 0, 0xFFFC);
         if (!lpt || !addr) {
             return s.fail("--lpt takes N=ADDR with N 1 to 4 and ADDR a port base, not '" + v +
                           "'");
         }
         // Emptied once per parse, not per option: "--lpt 2=0x278" alone leaves LPT1 without a
         // port, while a second --lpt adds to the first. A base from 1 to 0xFF is accepted here
         // and refused by check_lpt_table, so a later --lpt for the same N can still replace it.
         if (!s.lpt_given) s.out.machine.lpt = {0, 0, 0, 0};
         s.lpt_given = true;
         s.out.machine.lpt[*lpt - 1] = std::uint16_t(*addr);
         return std::nullopt;
     }},
    {"--cable-lpt", nullptr, "N",
     "the LPT that the cable is plugged into, one in the\n"
     "table (default: the first one in the table)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto n = read_number(v, 1, 4);
         if (!n) return s.fail("--cable-lpt takes 1 to 4");
         // Whether this LPT has a port is not known yet, as an --lpt may still follow;
         // check_lpt_table decides that at the end.
         s.out.machine.cable_lpt = int(*n);
         return std::nullopt;
     }},
    {"--cable-wiring", nullptr, "0|1", "how the cable is wired: 0 Tamlink, 1 X1541 (default 1)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto n = read_number(v, 0, 1);
         if (!n) return s.fail("--cable-wiring takes 0 or 1");
         s.out.machine.cable_wiring = int(*n);
         return std::nullopt;
     }},
    {"--io-ns", nullptr, "N",
     "virtual cost of one port access in ns (default 1000;\n"
     "the driver works from 100 to 11000)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto n = read_number(v, 1, 1000000000);
         if (!n) {
             return s.fail("--io-ns takes a number of nanoseconds from 1");
         }
         s.out.machine.io_ns = *n;
         return std::nullopt;
     }},
    {"--irq-us", nullptr, "N",
     "time spent in each timer interrupt in us (default 0;\n"
     "at most about 49500: the driver needs 5.4 ms of each\n"
     "54.9 ms timer period clear of it)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto n = read_number(v, 0, 1000000);
         if (!n) return s.fail("--irq-us takes a number of microseconds");
         // Stored in nanoseconds. The range accepted above is wider than what can work, because
         // the real limit depends on --io-ns; check_interrupt_time applies it.
         s.out.machine.irq_ns = *n * 1000;
         return std::nullopt;
     }},
    {"--trace", nullptr, "FILE",
     "write every bus line change to FILE (VCD); never\n"
     "the disk image itself",
     [](const std::string& v, ParseState& s) -> Error {
         // An empty name can arrive as "--trace=" or as an empty argument of its own.
         if (v.empty()) return s.fail("--trace needs a file name");
         s.out.trace_path = v;
         return std::nullopt;
     }},
    {"--disk", nullptr, "FILE",
     "D64 image in the drive, a regular file (default:\n"
     "built-in demo disk)",
     [](const std::string& v, ParseState& s) -> Error {
         if (v.empty()) return s.fail("--disk needs a file name");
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
         if (v.empty()) return s.fail("--save-disk needs a file name");
         s.out.save_disk_path = v;
         return std::nullopt;
     }},
    {"--drive-device", nullptr, "N", "the drive's device number, 8-11 (default 8)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto n = read_number(v, 8, 11);
         if (!n) return s.fail("--drive-device takes 8 to 11");
         s.out.drive_device = int(*n);
         return std::nullopt;
     }},
    {"--no-drive", nullptr, nullptr, "nothing on the bus but the cable",
     [](const std::string&, ParseState& s) -> Error {
         s.out.no_drive = true;
         return std::nullopt;
     }},
    {"--drive-timing", nullptr, "T", "typical, fast, slow or random:SEED (default typical)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto timing = read_timing_setting(v);
         if (!timing) return s.fail("--drive-timing takes typical, fast, slow or random:SEED");
         s.out.drive_timing = *timing;
         return std::nullopt;
     }},
    {"--power-on-at", nullptr, "MS",
     "switch the drive on at virtual time MS (default: it\n"
     "was switched on long before)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto n = read_number(v, 0, max_option_ms);
         if (!n) return s.fail("--power-on-at takes a time in milliseconds");
         // Kept in milliseconds, unlike drive_off_at, which read_time_ms has already turned into
         // nanoseconds. Convert one of them before comparing the two.
         s.out.power_on_at_ms = *n;
         return std::nullopt;
     }},
    {"--head-at", nullptr, "TRACK",
     "the drive's head stands on TRACK (1-40) at power-on,\n"
     "its motor stopped (default 18)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto n = read_number(v, 1, 40);
         if (!n) return s.fail("--head-at takes a track from 1 to 40");
         s.out.head_at_track = int(*n);
         return std::nullopt;
     }},
    {"--drive-off-at", nullptr, "MS",
     "the drive loses power at virtual time MS: its lines\n"
     "let go, nothing answers (default: never)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto at = read_time_ms(v);
         if (!at) return s.fail("--drive-off-at takes a time in milliseconds");
         s.out.drive_off_at = *at;
         return std::nullopt;
     }},
    {"--stuck", nullptr, "LINE",
     "a broken device holds LINE (atn, clk or data) low\n"
     "from the start (repeatable)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto stuck = read_stuck(v);
         if (!stuck) return s.fail("--stuck takes atn, clk or data, not '" + v + "'");
         // --stuck and --stuck-at fill the same list; a line held from the start is simply an
         // entry whose time is 0.
         s.out.stuck_lines.push_back(*stuck);
         return std::nullopt;
     }},
    {"--stuck-at", nullptr, "LINE:MS", "as --stuck, from virtual time MS on (repeatable)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto stuck = read_stuck_at(v);
         if (!stuck)
             return s.fail("--stuck-at takes LINE:MS, LINE atn, clk or data, not '" + v + "'");
         s.out.stuck_lines.push_back(*stuck);
         return std::nullopt;
     }},
    {"--glitch", nullptr, "LINE:N[:SEED]",
     "short pulls (0.5-5 us) on LINE at random moments,\n"
     "N (1-100000) a second on average; the same\n"
     "moments for the same SEED (default 1; repeatable)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto glitch = read_glitch(v);
         if (!glitch) return s.fail("--glitch takes LINE:N[:SEED], N 1 to 100000, not '" + v + "'");
         s.out.glitches.push_back(*glitch);
         return std::nullopt;
     }},
    {"--stall", nullptr, "MS:US",
     "the PC stops running the program for US us (1 to\n"
     "10000000) at virtual time MS, on top of --irq-us\n"
     "(repeatable)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto stall = read_stall(v);
         if (!stall) return s.fail("--stall takes MS:US, US 1 to 10000000, not '" + v + "'");
         // Stalls are kept in the order given on the command line; nothing here sorts them by time
         // or joins those that overlap.
         s.out.machine.stalls.push_back(*stall);
         return std::nullopt;
     }},
    {"--slow-drive", nullptr, "FACTOR",
     "every bus interval of the drive is its published\n"
     "maximum times FACTOR (1 to 100, e.g. 1.5)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto percent = read_factor_percent(v);
         if (!percent) return s.fail("--slow-drive takes a factor from 1 to 100, not '" + v + "'");
         // In hundredths, so a factor of 1.5 is stored as 150.
         s.out.slow_drive_percent = *percent;
         return std::nullopt;
     }},
    {"--weak", nullptr, "T/S:N",
     "sector S of track T fails its first N reads (1 to\n"
     "255, or \"always\") with 23, then reads (repeatable)",
     [](const std::string& v, ParseState& s) -> Error {
         const std::string_view text(v);
         const auto slash = text.find('/');
         const auto colon = text.find(':');
         // The slash must come before the colon. The length of the sector part, colon - slash - 1,
         // would wrap round otherwise, so nothing is cut out of a text that is not shaped like
         // T/S:N. For "18/1:3" the slash is at 2 and the colon at 4, which leaves one character
         // for the sector.
         const bool shaped = slash != text.npos && colon != text.npos && slash < colon;
         const auto track = shaped ? read_number(text.substr(0, slash), 1, 40) : std::nullopt;
         const auto sector =
             shaped ? read_number(text.substr(slash + 1, colon - slash - 1), 0, 20) : std::nullopt;
         const bool always = shaped && text.substr(colon + 1) == "always";
         const auto failures =
             shaped && !always ? read_number(text.substr(colon + 1), 1, 255) : std::nullopt;
         // The range 0 to 20 fits only the longest tracks, so the sector is checked again against
         // its own track: track 18 has 19 sectors, and "18/19:1" is refused. The order matters, as
         // `track` and `sector` may be read only after the tests before them have passed.
         if (!track || !sector || (!always && !failures) ||
             int(*sector) >= D64Image::sectors_in_track(int(*track)))
             return s.fail(
                 "--weak takes T/S:N, a sector of the disk and N 1 to 255 or always, not '" + v +
                 "'");
         WeakSector weak;
         weak.track = int(*track);
         weak.sector = int(*sector);
         // The count is 0 when `always` is set, so code that uses a WeakSector has to look at
         // `always` before it takes 0 to mean no failures.
         weak.failures = always ? 0 : int(*failures);
         weak.always = always;
         s.out.weak_sectors.push_back(weak);
         return std::nullopt;
     }},
    {"--interrupt-at", nullptr, "MS",
     "Ctrl-C reaches the program at virtual time MS (as\n"
     "SIGINT would); a program that does not ask for it\n"
     "goes on",
     [](const std::string& v, ParseState& s) -> Error {
         const auto n = read_number(v, 0, max_option_ms);
         if (!n) return s.fail("--interrupt-at takes a time in milliseconds");
         // The cast comes before the multiplication, so the product is worked out in Nanos.
         s.out.machine.stop_at = Nanos(*n) * 1'000'000;
         return std::nullopt;
     }},
    {"--port61", nullptr, "VALUE",
     "port 0x61 at start; bit 0 is timer channel 2's gate\n"
     "(default 0)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto n = read_number(v, 0, 0xFF);
         if (!n) return s.fail("--port61 takes a byte, 0 to 0xFF");
         s.out.machine.system_control = std::uint8_t(*n);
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
         // Only sets a flag: the remaining arguments are still parsed, and a bad one still makes
         // the parse fail.
         s.out.help = true;
         return std::nullopt;
     }},
    {"--dos-com", nullptr, "FILE", "the .COM to run (default: the build's KESTREL.COM)",
     [](const std::string& v, ParseState& s) -> Error {
         if (v.empty()) return s.fail("--dos-com needs a file name");
         s.out.dos.com_path = v;
         return std::nullopt;
     },
     true},
    {"--dos-memory-kb", nullptr, "N",
     "conventional memory DOS gives the program, in KB\n"
     "(1 to 576, default 576)",
     [](const std::string& v, ParseState& s) -> Error {
         const auto n = read_number(v, 1, 576);
         if (!n) return s.fail("--dos-memory-kb takes 1 to 576, not '" + v + "'");
         s.out.dos.memory_kb = unsigned(*n);
         return std::nullopt;
     },
     true},
    {"--dos-v86", nullptr, nullptr, "run as under a memory manager in virtual-8086 mode",
     [](const std::string&, ParseState& s) -> Error {
         s.out.dos.v86 = true;
         return std::nullopt;
     },
     true},
    {"--dos-dead-timer", nullptr, nullptr, "timer channel 2's clock gated off",
     [](const std::string&, ParseState& s) -> Error {
         s.out.dos.dead_timer = true;
         return std::nullopt;
     },
     true},
    {"--dos-timer2-restarts", nullptr, nullptr,
     "timer channel 2 restarts on every count written, as\n"
     "in a common PC emulator's default set-up",
     [](const std::string&, ParseState& s) -> Error {
         // Stored with the machine's settings, not the DOS ones, although only kestrel-com-sim
         // accepts the option.
         s.out.machine.timer2_restarts_on_write = true;
         return std::nullopt;
     },
     true},
};

// The one place that decides which options a program has. Lookup, help text and name list all ask
// here, so they cannot disagree.
bool takes(SimProgram program, const OptionEntry& e) {
    return !e.dos_only || program == SimProgram::kestrel_com_sim;
}

// Names must match in full; there are no abbreviations. The result points into the static table
// and stays valid, and null means that this program has no such option.
const OptionEntry* find_option(SimProgram program, const std::string& name) {
    for (const OptionEntry& e : option_table) {
        if (!takes(program, e)) continue;
        if (name == e.name || (e.short_name && name == e.short_name)) return &e;
    }
    return nullptr;
}

// Ports of the PC that the program itself uses: the timer, the system
// control port and the keyboard controller. Everything below 0x100 is the
// main board's; a parallel port there would shadow one of them.
constexpr std::uint32_t lowest_card_port = 0x100;

// Runs on the finished table, where a base of 0 means that there is no such port and is passed
// over. It checks the default entry as well as those from --lpt.
Error check_lpt_table(const ParseState& state) {
    const MachineConfig& machine = state.out.machine;
    for (int i = 0; i < 4; i++) {
        const std::uint32_t base = machine.lpt[std::size_t(i)];
        if (base != 0 && base < lowest_card_port) {
            // Only bases below 0x100 get here, so the numbers stay short and the message fits the
            // buffer; snprintf would cut it off, not overrun it.
            char text[160];
            std::snprintf(text, sizeof text,
                          "--lpt %d=0x%x: its registers 0x%x-0x%x lie below 0x100, among the main "
                          "board's ports (timer 0x40-0x43, 0x61, keyboard controller 0x64)",
                          i + 1, unsigned(base), unsigned(base), unsigned(base + 2));
            return state.fail(text);
        }
    }
    const int cable = machine.cable_lpt;
    // For instance "--lpt 2=0x278 --cable-lpt 1" fails here, because the first --lpt has removed
    // the default LPT1. A value outside 1 to 4 cannot come from --cable-lpt and is let through.
    if (cable >= 1 && cable <= 4 && machine.lpt[std::size_t(cable - 1)] == 0) {
        return state.fail("--cable-lpt " + std::to_string(cable) + ": LPT" + std::to_string(cable) +
                          " is not in the BIOS table");
    }
    return std::nullopt;
}

// The driver starts its timed steps only while channel 0's count, as the
// BIOS runs it (mode 3, 65,536: two half periods of 32,768 ticks, the
// interrupt at the start of the first), has its high byte at 50 or above:
// at least 6,400 ticks before the count reloads. In the second half that
// lasts until 32,768 + (65,536 - 50 * 256) / 2 = 59,136 ticks after the
// interrupt; a handler that runs past it (with the read that follows)
// leaves no such moment in any period, and the program would wait for ever.
constexpr std::uint64_t last_window_tick = 59136;

// Refuses an --irq-us that would leave the driver waiting for ever. The handler's time and one
// port access together must end by last_window_tick.
Error check_interrupt_time(const ParseState& state) {
    const MachineConfig& machine = state.out.machine;
    // Multiplied before dividing, to keep the precision; the product is about 5.9e13 and fits 64
    // bits. With the PC timer's usual 1,193,182 Hz the window comes to about 49.56 ms.
    const std::uint64_t window_ns = last_window_tick * 1'000'000'000 / host::pit_hz;
    const std::uint64_t io_ns = std::max<std::uint64_t>(machine.io_ns, 1);
    if (machine.irq_ns + io_ns <= window_ns) return std::nullopt;
    // The largest --irq-us that would pass, rounded down so that the advice holds when followed:
    // about 49,560 with the default port cost of 1000 ns. If one access alone outlasts the window,
    // the unsigned subtraction would wrap round, so the answer is 0.
    const std::uint64_t most_us = window_ns > io_ns ? (window_ns - io_ns) / 1000 : 0;
    return state.fail("--irq-us " + std::to_string(machine.irq_ns / 1000) +
                      " leaves the driver no moment clear of the timer interrupt (it needs 5.4 "
                      "ms of each 54.9 ms period): at most " +
                      std::to_string(most_us) + " with this --io-ns");
}

// Arguments after "--" go to KESTREL as they are; one that reads as an
// option of ours was most likely meant as one.
void warn_of_options_after_end(const std::vector<std::string>& program_args,
                               const ParseState& state) {
    for (const std::string& arg : program_args) {
        // Cut at the '=' as the parser does, so that "--disk=a.d64" is recognised as --disk. A
        // warning changes nothing: the argument is still passed on.
        const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(0, arg.find('=')) : arg;
        if (!find_option(state.rules.table, name)) continue;
        state.out.warnings.push_back(std::string(state.rules.program) + ": " + arg +
                                     " comes after \"--\" and goes to KESTREL as it is, not as "
                                     "an option of " +
                                     state.rules.program);
    }
}

}  // namespace

// Goes through the arguments once, from left to right, and stops at the first error. For an option
// that is given twice, the handlers of single values overwrite and those of repeatable options
// append.
std::optional<std::string> parse_sim_options(const std::vector<std::string>& args, SimOptions& out,
                                             const SimParseRules& rules) {
    ParseState state{out, rules};
    // Only these two lists are emptied. All other fields keep what the caller put in them, so
    // defaults survive, but parsing twice into the same object would add stalls, glitches, stuck
    // lines and weak sectors to the earlier ones.
    out.program_args.clear();
    out.warnings.clear();
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // When other options are passed on, the "--" goes with them, because the program
            // behind needs it too: "a -- b" gives a, --, b. Otherwise the "--" is dropped and the
            // result is a, b.
            const std::size_t from = rules.pass_other_options ? i : i + 1;
            const std::vector<std::string> after(args.begin() + std::ptrdiff_t(from), args.end());
            // A program with options of its own reads what follows itself.
            if (!rules.pass_other_options) warn_of_options_after_end(after, state);
            out.program_args.insert(out.program_args.end(), after.begin(), after.end());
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
        // Split at the first '=' only, so "--lpt=1=0x378" gives the name --lpt and the value
        // 1=0x378. Short names are not split: "-h=x" is looked up whole and not found.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const OptionEntry* option = find_option(rules.table, name);
        // Passed on in its place among the other arguments. If its value is a separate word that
        // does not start with '-', the next round passes that on right behind it.
        if (!option && rules.pass_other_options) {
            out.program_args.push_back(arg);
            continue;
        }
        if (!option) return state.fail("unknown option " + arg);
        // `value` is set even when the text after '=' is empty, so "--stats=" is refused too.
        if (!option->value && value) return state.fail(name + " takes no value");
        if (option->value && !value) {
            if (i + 1 >= args.size()) return state.fail(name + " needs a value");
            // The next argument is taken whatever it looks like, even one that starts with '-' or
            // is "--" itself. Moving `i` on keeps the loop from reading it again as an option.
            value = args[++i];
        }
        if (auto error = option->apply(value ? *value : std::string(), state)) return error;
    }
    // These need the final values: --irq-us may come before the --io-ns that decides its limit,
    // and --cable-lpt before its --lpt.
    if (auto error = check_lpt_table(state)) return error;
    return check_interrupt_time(state);
}

// The form for the two programs themselves: one value picks both the name in the messages and the
// set of options. The other rules keep their defaults.
std::optional<std::string> parse_sim_options(const std::vector<std::string>& args, SimOptions& out,
                                             SimProgram program) {
    SimParseRules rules;
    rules.program = program_name(program);
    rules.table = program;
    return parse_sim_options(args, out, rules);
}

// Joins the usage line, the option list from the table and the exit statuses. The statuses are
// written out by hand here, so they have to be kept in step with what the programs return.
std::string sim_help_text(SimProgram program) {
    const bool com = program == SimProgram::kestrel_com_sim;
    std::string text = std::string(program_name(program)) + " [OPTIONS] port [device [cable]]\n";
    text += com ? "Runs KESTREL.COM in a CPU emulator, under a DOS of its own, on a simulated\n"
                  "PC with a simulated 1541 on its serial bus.\n"
                : "Runs KESTREL on a simulated PC with a simulated 1541 on its serial bus.\n";
    text +=
        "Options may stand anywhere before a \"--\"; every other argument, and all\n"
        "after \"--\", is KESTREL's own command line.\n";
    text += sim_option_help(program);
    if (com) {
        text +=
            "Exit status: KESTREL.COM's own (0, or 1 for a refused argument), 2 when\n"
            "kestrel-com-sim cannot run as asked (an option, the .COM, the disk, the\n"
            "trace, or standard output that cannot be written), or 3 when the program\n"
            "stopped without exiting (a CPU fault, a call the emulator does not serve).\n";
    } else {
        text +=
            "Exit status: KESTREL's own (0, or 1 for a refused argument), or 2 when\n"
            "kestrel-sim cannot run as asked (an option, the disk, the trace, or\n"
            "standard output that cannot be written).\n";
    }
    return text;
}

// Lays the table out in two columns, one entry after another, leaving out options that the program
// does not take.
std::string sim_option_help(SimProgram program) {
    std::string text;
    constexpr std::size_t help_column = 25;
    for (const OptionEntry& e : option_table) {
        if (!takes(program, e)) continue;
        std::string left = "  ";
        if (e.short_name) left += std::string(e.short_name) + ", ";
        left += e.name;
        if (e.value) left += std::string(" ") + e.value;
        // Pads to the help column but keeps at least one blank: "  --glitch LINE:N[:SEED]" has 24
        // characters and just fits. A longer entry would push only its first help line to the
        // right.
        left.resize(std::max(left.size() + 1, help_column), ' ');
        const std::string help = e.help;
        std::size_t from = 0;
        for (;;) {
            const auto end = help.find('\n', from);
            // For the last line `end` is npos, and the huge length that results makes substr take
            // all that is left.
            text += left + help.substr(from, end - from) + "\n";
            if (end == std::string::npos) break;
            from = end + 1;
            // Further lines of the same help text get blanks in place of the option's name.
            left.assign(help_column, ' ');
        }
    }
    return text;
}

// Lists the long names only, in table order; a short form such as -h is left out.
std::vector<std::string> sim_option_names(SimProgram program) {
    std::vector<std::string> names;
    for (const OptionEntry& e : option_table) {
        if (takes(program, e)) names.push_back(e.name);
    }
    return names;
}

}  // namespace sim
