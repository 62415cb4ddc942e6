// Claiming the cable's port at start-up: finding it in the kernel's list,
// asking for its three registers, and checking that it takes a write.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/io_registers.h"
#include "platform/linux/lockdown.h"
#include "platform/linux/parport_list.h"
#include "platform/platform.h"

namespace realpc {

enum class ClaimOutcome {
    claimed,
    no_such_port,   // the kernel lists no port for that LPT
    no_permission,  // the process lacks CAP_SYS_RAWIO
    locked_down,    // the kernel refuses even a process that has it
    refused,        // any other refusal (errno in `error`)
};

struct PortClaim {
    ClaimOutcome outcome;
    int lpt;
    std::uint16_t base;  // 0 unless the kernel lists the port
    LptTable table;
    int error;  // errno of the refusal
};

struct ClaimPlaces {
    std::string parport_dir = kernel_parport_dir;
    std::string lockdown_file = kernel_lockdown_file;
};

// Asks `registers` for exactly the port's data, status and control
// registers. `holds_raw_io`: whether the process has CAP_SYS_RAWIO (a
// refusal despite it is the kernel's lockdown, whether or not securityfs
// shows it).
PortClaim claim_cable_port(IoRegisters& registers, int lpt, const ClaimPlaces& places,
                           bool holds_raw_io);

// Whether CAP_SYS_RAWIO is in this process's effective set.
bool process_holds_raw_io();

// Puts the control register at rest (a port left in input direction would
// read its data pins), then writes the complement of the data register and
// reads it back; the data register gets its value back. False when it reads
// back unchanged: no port there, or one in a mode that does not latch.
bool port_takes_write(IoRegisters& registers, std::uint16_t base);

}  // namespace realpc
