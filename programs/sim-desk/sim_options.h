// The simulated builds' own options, one table for both programs:
// "kestrel-sim [OPTIONS] port [device [cable]]", and kestrel-com-sim with
// the same options and its own "--dos-" ones. Options start with "-" and
// may stand anywhere before a "--"; every other argument, and everything
// after "--", is KESTREL's own command line, passed on unchanged and in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/cbmdos/disk.h"
#include "drive/engine/drive_timing.h"
#include "drive/faults/line_glitches.h"
#include "drive/faults/stuck_line.h"
#include "platform/sim/machine.h"

namespace sim {

// Which program reads the options: it names itself in the messages and the
// help, and only kestrel-com-sim takes the "--dos-" options.
enum class SimProgram { kestrel_sim, kestrel_com_sim };

// kestrel-com-sim's own settings: the .COM and the DOS it runs under.
struct DosOptions {
    std::string com_path;               // empty: the build's KESTREL.COM
    std::optional<unsigned> memory_kb;  // conventional memory; unset: the runner's default
    bool v86 = false;                   // as under a memory manager in virtual-8086 mode
    bool dead_timer = false;            // timer channel 2's clock gated off
};

struct SimOptions {
    MachineConfig machine;
    bool stats = false;
    bool help = false;
    std::string trace_path;
    std::string disk_path;       // empty: the built-in demo disk
    bool write_protect = false;  // the disk's tab covered
    std::string save_disk_path;  // empty: the disk as written is not kept
    int drive_device = 8;
    bool no_drive = false;
    TimingSetting drive_timing{};
    std::optional<std::uint64_t> power_on_at_ms;
    int head_at_track = 18;  // where the drive's head stands at power-on
    // Faults on demand (the PC's stalls are in `machine`).
    std::optional<Nanos> drive_off_at;      // the drive loses power then
    std::vector<StuckSetting> stuck_lines;  // broken devices holding a line low
    std::vector<GlitchSetting> glitches;    // lines with short random pulls
    std::uint32_t slow_drive_percent = 0;   // 0: off; else maximum timing times this, in %
    DosOptions dos;                         // kestrel-com-sim only
    std::vector<WeakSector> weak_sectors;   // sectors that fail their first reads
    std::vector<std::string> program_args;  // KESTREL's command line, without argv[0]
    // Lines for standard error that do not stop the run.
    std::vector<std::string> warnings;
};

// How a program on the simulated desk takes its command line.
struct SimParseRules {
    const char* program = "kestrel-sim";  // named in the messages
    // The program has options of its own: an option not in the table goes
    // to it, in its place, and so do a "--" and all that follows (which
    // the program reads as its own end of options).
    bool pass_other_options = false;
    SimProgram table = SimProgram::kestrel_sim;  // whose entries of the table it takes
};

// Reads the options; on a bad one returns its one-line message.
std::optional<std::string> parse_sim_options(const std::vector<std::string>& args, SimOptions& out,
                                             const SimParseRules& rules = {});
// The same for kestrel-sim or kestrel-com-sim, named so in the messages.
std::optional<std::string> parse_sim_options(const std::vector<std::string>& args, SimOptions& out,
                                             SimProgram program);

// The --help text, made from the option table.
std::string sim_help_text(SimProgram program = SimProgram::kestrel_sim);
// The option table's lines of it alone.
std::string sim_option_help(SimProgram program = SimProgram::kestrel_sim);

// The long name of every option the program takes, in the table's order.
std::vector<std::string> sim_option_names(SimProgram program);

}  // namespace sim
