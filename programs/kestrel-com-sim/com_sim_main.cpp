/*
 * Runs a .COM program in the CPU emulator against a simulated desk and turns the outcome into an
 * exit status. Options are parsed first, then the .COM is read, the desk is made, and the runner
 * drives the desk's machine until the program ends. Only then are the desk's files finished, the
 * console flushed and failures weighed: 2 for a refusal or output that failed, 3 for a program
 * that stopped, otherwise the program's own status.
 */
#include "programs/kestrel-com-sim/com_sim_main.h"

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

namespace dosrun {

namespace {

// Returns the exit status 2, so a caller can report and leave in one statement.
int refuse(const ComSimProgram& program, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program.name, why.c_str());
    return 2;
}

// The program's own help on a desk of its own, then the desk's options.
int print_help(const ComSimProgram& program, RunnerConfig config) {
    if (program.program_help) {
        // The command line's own options are not passed on, so its disk, trace and save files stay
        // untouched.
        sim::SimOptions options;
        std::string error;
        auto desk = sim::Desk::make(options, error);
        if (!desk) return refuse(program, error);
        config.args = {"--help"};
        ComRunner runner(config, desk->machine(), host::program_console());
        const RunResult result = runner.run();
        host::program_console().print("\n");
        // The console is flushed before stdout is written directly, so the program's text comes
        // ahead of the options.
        host::program_console().flush();
        if (!result.failure.empty())
            return refuse(program, "the program stopped: " + result.failure);
    }
    std::fputs(program.help().c_str(), stdout);
    return 0;
}

}  // namespace

int run_com_sim(int argc, char** argv, const ComSimProgram& program) {
    const auto host_start = std::chrono::steady_clock::now();
    if (program.output_as_printed) host::program_console().keep_output_as_printed();
    sim::SimOptions options;
    sim::SimParseRules rules = program.rules;
    rules.table = sim::SimProgram::kestrel_com_sim;
    if (auto error = sim::parse_sim_options({argv + 1, argv + argc}, options, rules)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 2;
    }
    for (const std::string& warning : options.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    RunnerConfig config;
    config.quote_blank_arguments = program.quote_blank_arguments;
    if (options.dos.memory_kb) config.memory_kb = *options.dos.memory_kb;
    config.v86 = options.dos.v86;
    config.dead_timer2 = options.dos.dead_timer;
    // The help needs no .COM unless the program shows its own first.
    if (options.help && !program.program_help) return print_help(program, config);
    const std::string com_path =
        options.dos.com_path.empty() ? std::string(program.com_path) : options.dos.com_path;
    std::ifstream in(com_path, std::ios::binary);
    if (!in) return refuse(program, "cannot read " + com_path);
    config.program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    // By now config holds the .COM, which print_help needs to run it with "--help".
    if (options.help) return print_help(program, config);
    std::string error;
    auto desk = sim::Desk::make(options, error);
    if (!desk) return refuse(program, error);
    config.args = options.program_args;

    ComRunner runner(config, desk->machine(), host::program_console());
    const RunResult result = runner.run();
    int status = result.exit_status;
    // The desk is finished even after a failed run, so the trace and the saved disk still show
    // what happened up to the stop.
    if (!desk->finish(error)) {
        std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
        status = 2;
    }
    host::Terminal& console = host::program_console();
    console.flush();
    // Asked after the flush, since a write may fail only once held text goes out.
    if (console.output_error()) {
        std::fprintf(stderr, "%s: cannot write standard output\n", program.name);
        status = 2;
    }
    // Checked last, so 3 replaces a 2 set above; this return also skips the statistics.
    if (!result.failure.empty()) {
        std::fprintf(stderr, "%s: the program stopped: %s\n", program.name, result.failure.c_str());
        return 3;
    }
    if (options.stats) {
        const double host_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
        std::fprintf(stderr, "%s: virtual time %.6f s, %llu port accesses, host time %.3f s\n",
                     program.name, double(desk->machine().now()) / 1e9,
                     (unsigned long long)desk->machine().port_accesses(), host_s);
    }
    return status;
}

}  // namespace dosrun
