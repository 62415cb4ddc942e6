/*
 * Takes a parallel port while the process still has its rights, drops them, and only then reports
 * the result and tests the port. The returned step tells the caller to run on the port, to let the
 * program handle its arguments without one, or to stop.
 */
#include "programs/kestrel/startup.h"

#include <unistd.h>

#include "frontend/command_line.h"
#include "platform/linux/privileges.h"
#include "programs/kestrel/startup_messages.h"

namespace realpc {

Startup start_up(int argc, char** argv, const StartupSystem& system) {
    command_line args{};
    const bool runs_menu = read_command_line(argc, argv, &args) == COMMAND_LINE_OK;
    // A command line that is not accepted becomes 0, so no port is claimed and the program itself
    // prints its usage or error.
    return start_up_for_port(runs_menu ? args.port : 0, system);
}

Startup start_up_for_port(int lpt, const StartupSystem& system) {
    Startup result{Startup::Next::fail, 0, 0, {}, ""};
    const bool runs_menu = lpt != 0;
    PortClaim claim{};
    RealtimeGrant realtime{true, true};
    if (runs_menu) {
        claim = claim_cable_port(system.registers, lpt, system.places, system.holds_raw_io);
        if (claim.outcome == ClaimOutcome::claimed) realtime = system.request_realtime();
    }

    // Rights are dropped on every path, also when the claim failed or LPT 0 was asked for, and a
    // failure to drop them is reported ahead of a failed claim.
    const Identity user = target_identity(getuid(), getgid(), system.sudo_uid, system.sudo_gid);
    if (const int error = become(user)) {
        std::fputs(identity_message(user.uid, error, system.program).c_str(), system.messages);
        return result;
    }

    if (!runs_menu) {
        result.next = Startup::Next::run_arguments;
        return result;
    }
    if (claim.outcome != ClaimOutcome::claimed) {
        std::fputs(claim_message(claim, system.program_file, system.program).c_str(),
                   system.messages);
        return result;
    }
    if (!port_takes_write(system.registers, claim.base)) {
        std::fputs(no_write_message(claim.lpt, claim.base, system.program).c_str(),
                   system.messages);
        return result;
    }
    return {Startup::Next::run_menu, claim.lpt, claim.base, claim.table,
            realtime_message(realtime, system.program)};
}

}  // namespace realpc
