// kestrel-com-sim: KESTREL.COM itself, run in a CPU emulator on the same
// simulated PC and drive as kestrel-sim, with the same options and output,
// and its own "--dos-" options from the same table (--help lists them).
#include <chrono>
#include <cstdio>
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
    sim::SimOptions options;
    if (auto error = sim::parse_sim_options({argv + 1, argv + argc}, options,
                                            sim::SimProgram::kestrel_com_sim)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(sim::sim_help_text(sim::SimProgram::kestrel_com_sim).c_str(), stdout);
        return 0;
    }
    dosrun::RunnerConfig config;
    if (options.dos.memory_kb) config.memory_kb = *options.dos.memory_kb;
    config.v86 = options.dos.v86;
    config.dead_timer2 = options.dos.dead_timer;
    const std::string com_path =
        options.dos.com_path.empty() ? std::string(KESTREL_COM_PATH) : options.dos.com_path;
    std::ifstream in(com_path, std::ios::binary);
    if (!in) return refuse("cannot read " + com_path);
    config.program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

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
