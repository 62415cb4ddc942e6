/*
 * Runs a program's entry point inside a simulated desk, from command line to exit status. The
 * options are parsed first, and a bad one ends the run before a desk exists. The desk is then
 * made, its machine installed, the entry called with the arguments left for it, and the desk
 * finished before any figures are printed. A failure found here gives status 2; otherwise a run
 * returns the entry's own status.
 */
#include "programs/sim-desk/sim_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/console/terminal.h"
#include "platform/sim/sim_platform.h"
#include "programs/sim-desk/desk.h"

namespace sim {

namespace {

// Only EBADF means closed; fcntl failing for another reason still counts as open.
bool descriptor_open(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Closed standard output would be taken by the next file opened (the trace),
// and the program's text would land in that file.
bool standard_output_open(const char* name) {
    if (descriptor_open(STDOUT_FILENO)) return true;
    std::fprintf(stderr, "%s: standard output is closed\n", name);
    return false;
}

void report_output_error(const char* name, int error_number) {
    std::fprintf(stderr, "%s: cannot write standard output (%s)\n", name,
                 std::strerror(error_number));
}

// The strings own the text argv points into, so the pointers hold only during the call. They are
// taken after the last insert, since a growing vector would move the strings. An argument list of
// "--help" gives argc 2 and an argv of argv0, "--help" and null.
int run_entry(const SimMain& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> args{program.argv0};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return program.entry(int(args.size()), argv.data());
}

// The program's own help, then the desk's.
int print_help(const SimMain& program) {
    if (program.program_help) {
        run_entry(program, {"--help"});
        host::Terminal& console = host::program_console();
        console.print("\n");
        // Flushed before the desk's help goes out through stdio, so the two texts keep their
        // order.
        console.flush();
        if (console.output_error()) {
            report_output_error(program.name, console.output_error());
            return 2;
        }
    }
    std::fputs(program.help().c_str(), stdout);
    if (std::fflush(stdout) != 0) {
        report_output_error(program.name, errno);
        return 2;
    }
    return 0;
}

}  // namespace

int run_sim_program(int argc, char** argv, const SimMain& program) {
    // Taken first, so the host time printed later includes parsing and making the desk.
    const auto host_start = std::chrono::steady_clock::now();
    if (!standard_output_open(program.name)) return 2;
    if (program.output_as_printed) host::program_console().keep_output_as_printed();
    SimOptions options;
    if (auto error = parse_sim_options({argv + 1, argv + argc}, options, program.rules)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 2;
    }
    for (const std::string& warning : options.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    if (options.help) return print_help(program);

    std::string error;
    auto desk = Desk::make(options, error);
    if (!desk) {
        std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
        return 2;
    }
    install_machine(&desk->machine());
    int status = run_entry(program, options.program_args);

    // Done whatever status the entry gave; a failure here replaces that status with 2, even a 0.
    if (!desk->finish(error)) {
        std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
        status = 2;
    }
    host::Terminal& console = host::program_console();
    console.flush();  // the program's output before the figures
    if (console.output_error()) {
        report_output_error(program.name, console.output_error());
        status = 2;
    }
    if (options.stats) {
        const double host_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
        // Nanoseconds to seconds: 2,500,000 prints as 0.002500.
        const double virtual_s = double(desk->machine().now()) / 1e9;
        std::fprintf(stderr, "%s: virtual time %.6f s, %llu port accesses, host time %.3f s\n",
                     program.name, virtual_s, (unsigned long long)desk->machine().port_accesses(),
                     host_s);
    }
    return status;
}

}  // namespace sim
