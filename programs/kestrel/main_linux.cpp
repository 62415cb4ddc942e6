// kestrel: KESTREL on this PC's own parallel port, under Linux.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/kestrel.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/real_pc.h"
#include "platform/linux/rest_on_signals.h"
#include "programs/kestrel/startup.h"

namespace {

// This program's file, for the setcap hint: setcap needs a path, and the
// program may have been found through PATH.
std::string program_file(const char* argv0) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string(argv0);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace realpc;
    IoRegisters& registers = machine_registers();
    const StartupSystem system{registers,
                               ClaimPlaces{},
                               process_holds_raw_io(),
                               request_realtime,
                               std::getenv("SUDO_UID"),
                               std::getenv("SUDO_GID"),
                               program_file(argv[0]),
                               stderr};
    const Startup started = start_up(argc, argv, system);
    if (started.next == Startup::Next::fail) return 1;
    if (started.next == Startup::Next::run_arguments) return kestrel_main(argc, argv);

    // Shown by the program after it has cleared the screen.
    set_start_note(started.realtime_note.c_str());

    RealPc pc(registers, monotonic_clock(), started.base, started.table);
    install_pc(&pc);

    // A signal that ends the program releases the lines first; the console
    // gives the terminal back after that, whenever it is made.
    install_rest_on_signals(registers, std::uint16_t(started.base + 2), CONTROL_REST);

    return kestrel_main(argc, argv);
}
