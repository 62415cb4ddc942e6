// kestrel-sim: KESTREL on a simulated PC with a simulated 1541 on its bus.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/kestrel.h"
#include "platform/console/terminal.h"
#include "platform/sim/sim_platform.h"
#include "programs/sim-desk/desk.h"
#include "programs/sim-desk/sim_options.h"

namespace {

bool descriptor_open(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Closed standard output would be taken by the next file opened (the trace),
// and the program's text would land in that file.
bool standard_output_open() {
    if (descriptor_open(STDOUT_FILENO)) return true;
    std::fputs("kestrel-sim: standard output is closed\n", stderr);
    return false;
}

void report_output_error(int error_number) {
    std::fprintf(stderr, "kestrel-sim: cannot write standard output (%s)\n",
                 std::strerror(error_number));
}

}  // namespace

int main(int argc, char** argv) {
    const auto host_start = std::chrono::steady_clock::now();
    if (!standard_output_open()) return 2;
    sim::SimOptions options;
    if (auto error = sim::parse_sim_options({argv + 1, argv + argc}, options)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 2;
    }
    for (const std::string& warning : options.warnings)
        std::fprintf(stderr, "%s\n", warning.c_str());
    if (options.help) {
        std::fputs(sim::sim_help_text().c_str(), stdout);
        if (std::fflush(stdout) != 0) {
            report_output_error(errno);
            return 2;
        }
        return 0;
    }

    std::string error;
    auto desk = sim::Desk::make(options, error);
    if (!desk) {
        std::fprintf(stderr, "kestrel-sim: %s\n", error.c_str());
        return 2;
    }
    sim::install_machine(&desk->machine());

    std::vector<std::string> args{"KESTREL"};
    args.insert(args.end(), options.program_args.begin(), options.program_args.end());
    std::vector<char*> program_argv;
    for (std::string& a : args) program_argv.push_back(a.data());
    program_argv.push_back(nullptr);
    int status = kestrel_main(int(args.size()), program_argv.data());

    if (!desk->finish(error)) {
        std::fprintf(stderr, "kestrel-sim: %s\n", error.c_str());
        status = 2;
    }
    host::Terminal& console = host::program_console();
    console.flush();  // the program's output before the figures
    if (console.output_error()) {
        report_output_error(console.output_error());
        status = 2;
    }
    if (options.stats) {
        const double host_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
        const double virtual_s = double(desk->machine().now()) / 1e9;
        std::fprintf(stderr,
                     "kestrel-sim: virtual time %.6f s, %llu port accesses, host time %.3f s\n",
                     virtual_s, (unsigned long long)desk->machine().port_accesses(), host_s);
    }
    return status;
}
