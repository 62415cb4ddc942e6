#include "programs/kestrel/real_port_main.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/terminal.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/real_pc.h"
#include "platform/linux/rest_on_signals.h"
#include "programs/kestrel/startup.h"

namespace realpc {

namespace {

// This program's file, for the setcap hint: setcap needs a path, and the
// program may have been found through PATH.
std::string program_file(const char* argv0) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string(argv0);
}

}  // namespace

int run_on_real_port(int argc, char** argv, const RealPortProgram& program) {
    IoRegisters& registers = machine_registers();
    StartupSystem system{registers,
                         ClaimPlaces{},
                         process_holds_raw_io(),
                         request_realtime,
                         std::getenv("SUDO_UID"),
                         std::getenv("SUDO_GID"),
                         program_file(argv[0]),
                         stderr};
    system.program = program.name;
    const Startup started = start_up_for_port(program.lpt, system);
    if (started.next == Startup::Next::fail) return program.failure_status;
    if (program.output_as_printed) host::program_console().keep_output_as_printed();
    if (started.next == Startup::Next::run_arguments) return program.entry(argc, argv);

    // Shown by the program after it has cleared the screen.
    set_start_note(started.realtime_note.c_str());

    RealPc pc(registers, monotonic_clock(), started.base, started.table);
    install_pc(&pc);

    // A signal that ends the program releases the lines first; the console
    // gives the terminal back after that, whenever it is made.
    install_rest_on_signals(registers, std::uint16_t(started.base + 2), CONTROL_REST);

    return program.entry(argc, argv);
}

}  // namespace realpc
