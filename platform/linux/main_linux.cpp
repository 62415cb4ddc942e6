// kestrel: KESTREL on this PC's own parallel port, under Linux.
//
// Start-up, in order: read the command line (the usage text and the
// argument errors come from the program itself and touch no port); claim
// the port and ask for real-time scheduling while the rights for both are
// still held; give those rights up; only then report, test the port, and
// run the program as the user who started it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/command_line.h"
#include "frontend/kestrel.h"
#include "platform/host/terminal.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/port_claim.h"
#include "platform/linux/privileges.h"
#include "platform/linux/real_pc.h"
#include "platform/linux/realtime.h"
#include "platform/linux/rest_on_signals.h"
#include "platform/linux/startup_messages.h"

namespace {

int fail(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    return 1;
}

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

    command_line args{};
    const bool runs_menu = read_command_line(argc, argv, &args) == COMMAND_LINE_OK;
    PortClaim claim{};
    RealtimeGrant realtime{true, true};
    if (runs_menu) {
        claim = claim_cable_port(registers, args.port, ClaimPlaces{}, process_holds_raw_io());
        if (claim.outcome == ClaimOutcome::claimed) realtime = request_realtime();
    }

    const Identity user =
        target_identity(getuid(), getgid(), std::getenv("SUDO_UID"), std::getenv("SUDO_GID"));
    if (const int error = become(user)) return fail(identity_message(user.uid, error));

    if (!runs_menu) return kestrel_main(argc, argv);  // usage text or argument error
    if (claim.outcome != ClaimOutcome::claimed)
        return fail(claim_message(claim, program_file(argv[0])));
    if (!port_takes_write(registers, claim.base))
        return fail(no_write_message(claim.lpt, claim.base));
    std::fputs(realtime_message(realtime).c_str(), stderr);

    RealPc pc(registers, monotonic_clock(), claim.base, claim.table);
    install_pc(&pc);

    // The terminal's own settings, before the console takes it into raw
    // mode; the console is made now so that the handlers below come after
    // its own and take their place.
    termios terminal{};
    const bool has_terminal = tcgetattr(STDIN_FILENO, &terminal) == 0;
    host::program_console();
    install_rest_on_signals(registers, std::uint16_t(claim.base + 2), control_rest, STDIN_FILENO,
                            has_terminal ? &terminal : nullptr);

    return kestrel_main(argc, argv);
}
