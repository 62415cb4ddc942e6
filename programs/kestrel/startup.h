// kestrel's start-up before the program runs, as a list of steps over what
// the system provides (the registers, where the kernel lists its ports, the
// rights of the process), so that it can run against fakes.
#pragma once

#include <cstdio>
#include <string>

#include "platform/linux/port_claim.h"
#include "platform/linux/realtime.h"

namespace realpc {

struct StartupSystem {
    IoRegisters& registers;
    ClaimPlaces places;
    bool holds_raw_io;                    // CAP_SYS_RAWIO in the effective set
    RealtimeGrant (*request_realtime)();  // asked only once the port is claimed
    const char* sudo_uid;                 // the environment's SUDO_UID, or null
    const char* sudo_gid;
    std::string program_file;         // named in the setcap hint
    std::FILE* messages;              // where the one-line messages go
    const char* program = "kestrel";  // the messages' first word
};

struct Startup {
    enum class Next {
        run_menu,       // the port is claimed and tested: run the program on it
        run_arguments,  // usage text or an argument error: the program says it, no port
        fail,           // a message was printed: exit with status 1
    };
    Next next;
    int lpt;
    std::uint16_t base;
    LptTable table;
    // For the program to show after it has cleared the screen (the
    // platform's start-up note); "" when all was granted.
    std::string realtime_note;
};

// Reads the command line, claims the port and asks for real-time while
// the rights are held, gives the rights up, and then reports and tests the
// port. The real-time note is returned, not printed.
Startup start_up(int argc, char** argv, const StartupSystem& system);

// The same for a program whose command line asks for LPT `lpt` (1 to 4),
// or 0 when it will not touch the port (then it runs its arguments).
Startup start_up_for_port(int lpt, const StartupSystem& system);

}  // namespace realpc
