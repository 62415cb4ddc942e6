/*
 * Looks the LPT up in the kernel's list, asks for its registers, and sorts a refusal by errno and
 * by the rights the process holds. The caller finds out those rights beforehand and passes them
 * in. The write test touches the registers directly, so it may run only after a claim was granted.
 */
#include "platform/linux/port_claim.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/lockdown.h"
#include "platform/linux/real_pc.h"

namespace realpc {

PortClaim claim_cable_port(IoRegisters& registers, int lpt, const ClaimPlaces& places,
                           bool holds_raw_io) {
    PortClaim claim{ClaimOutcome::no_such_port, lpt, 0, read_lpt_table(places.parport_dir), 0};
    // LPT numbers start at 1, so LPT1 is table[0]; the range is tested first so that the index
    // stays inside the table.
    if (lpt < 1 || lpt > int(claim.table.size()) || claim.table[lpt - 1] == 0) return claim;
    claim.base = claim.table[lpt - 1];

    claim.error = registers.grant(claim.base, cable_port_registers);
    if (claim.error == 0) {
        claim.outcome = ClaimOutcome::claimed;
    } else if (claim.error != EPERM) {
        claim.outcome = ClaimOutcome::refused;
    } else if (holds_raw_io || kernel_locked_down(places.lockdown_file)) {
        claim.outcome = ClaimOutcome::locked_down;
    } else {
        claim.outcome = ClaimOutcome::no_permission;
    }
    return claim;
}

bool process_holds_raw_io() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    // Each data element holds 32 capabilities: CAP_SYS_RAWIO is 17, so bit 17 of element 0.
    return (data[CAP_SYS_RAWIO / 32].effective >> (CAP_SYS_RAWIO % 32)) & 1;
}

bool port_takes_write(IoRegisters& registers, std::uint16_t base) {
    registers.out(std::uint16_t(base + 2), CONTROL_REST);
    const std::uint8_t v = registers.in(base);
    // The complement differs in every bit (0x55 becomes 0xAA), so a single bit that latches shows.
    registers.out(base, std::uint8_t(~v));
    const bool took = registers.in(base) != v;
    registers.out(base, v);
    return took;
}

}  // namespace realpc
