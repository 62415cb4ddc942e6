// kestrel-com-sim: KESTREL.COM itself, run in a CPU emulator on the same
// simulated PC and drive as kestrel-sim, with the same options and output.
// Its own options (anywhere before a "--") start with "--dos-":
//   --dos-com FILE        the .COM to run (default: the build's KESTREL.COM)
//   --dos-memory-kb N     conventional memory DOS gives the program (default 576)
//   --dos-v86             as under a memory manager in virtual-8086 mode
//   --dos-dead-timer      timer channel 2's clock gated off
//   --dos-timer2-restarts timer channel 2 restarts on every count written
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console/terminal.h"
#include "platform/msdos-sim/com_runner.h"
#include "programs/sim-desk/desk.h"
#include "programs/sim-desk/sim_options.h"

namespace {

int refuse(const std::string& why) {
    std::fprintf(stderr, "kestrel-com-sim: %s\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const auto host_start = std::chrono::steady_clock::now();
    dosrun::RunnerConfig config;
    std::string com_path = KESTREL_COM_PATH;
    std::vector<std::string> rest;
    bool timer2_restarts = false;
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (options_end || a.rfind("--dos-", 0) != 0) {
            options_end = options_end || a == "--";
            rest.push_back(a);
        } else if (a == "--dos-com" && has_value) {
            com_path = argv[++i];
        } else if (a == "--dos-memory-kb" && has_value) {
            config.memory_kb = unsigned(std::strtoul(argv[++i], nullptr, 10));
            if (config.memory_kb < 1 || config.memory_kb > 576)
                return refuse("bad --dos-memory-kb");
        } else if (a == "--dos-v86") {
            config.v86 = true;
        } else if (a == "--dos-dead-timer") {
            config.dead_timer2 = true;
        } else if (a == "--dos-timer2-restarts") {
            timer2_restarts = true;
        } else {
            return refuse("unknown option " + a);
        }
    }
    std::ifstream in(com_path, std::ios::binary);
    if (!in) return refuse("cannot read " + com_path);
    config.program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    sim::SimOptions options;
    if (auto error = sim::parse_sim_options(rest, options)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 2;
    }
    for (const std::string& warning : options.warnings)
        std::fprintf(stderr, "%s\n", warning.c_str());
    if (options.help) {
        std::fputs(sim::sim_help_text().c_str(), stdout);
        return 0;
    }
    options.machine.timer2_restarts_on_write = timer2_restarts;
    std::string error;
    auto desk = sim::Desk::make(options, error);
    if (!desk) return refuse(error);
    config.args = options.program_args;

    dosrun::ComRunner runner(config, desk->machine(), host::program_console());
    const dosrun::RunResult result = runner.run();
    int status = result.exit_status;
    if (!desk->finish(error)) {
        std::fprintf(stderr, "kestrel-com-sim: %s\n", error.c_str());
        status = 2;
    }
    host::Terminal& console = host::program_console();
    console.flush();
    if (console.output_error()) {
        std::fprintf(stderr, "kestrel-com-sim: cannot write standard output\n");
        status = 2;
    }
    if (!result.failure.empty()) {
        std::fprintf(stderr, "kestrel-com-sim: the program stopped: %s\n", result.failure.c_str());
        return 3;
    }
    if (options.stats) {
        const double host_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
        std::fprintf(stderr,
                     "kestrel-com-sim: virtual time %.6f s, %llu port accesses, host time %.3f s\n",
                     double(desk->machine().now()) / 1e9,
                     (unsigned long long)desk->machine().port_accesses(), host_s);
    }
    return status;
}
