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

// The program may clear the screen as it starts, so on a terminal the
// real-time note would be gone at once: it is said again at the end.
std::string note_at_exit;

void repeat_note_at_exit(const std::string& note) {
    if (note.empty() || !isatty(STDERR_FILENO)) return;
    note_at_exit = note;
    std::atexit([] { std::fputs(note_at_exit.c_str(), stderr); });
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

    repeat_note_at_exit(started.realtime_note);

    RealPc pc(registers, monotonic_clock(), started.base, started.table);
    install_pc(&pc);

    // The terminal's own settings, before the console takes it into raw
    // mode; the console is made now so that the handlers below come after
    // its own and take their place.
    termios terminal{};
    const bool has_terminal = tcgetattr(STDIN_FILENO, &terminal) == 0;
    host::program_console();
    install_rest_on_signals(registers, std::uint16_t(started.base + 2), control_rest, STDIN_FILENO,
                            has_terminal ? &terminal : nullptr);

    return program.entry(argc, argv);
}

}  // namespace realpc
