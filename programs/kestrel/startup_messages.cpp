/*
 * Builds the start-up messages as strings and prints nothing itself; the caller chooses where they
 * go. An empty string means there is nothing to report. The claim, write, identity and real-time
 * texts all go through one printf-style helper, and strerror adds the system's reason where an
 * error number is at hand.
 */
#include "programs/kestrel/startup_messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace realpc {
namespace {

// The attribute lets the compiler check each call's arguments against its text; 1 and 2 are the
// positions of the text and of the first value to print.
std::string format(const char* text, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* text, ...) {
    char line[512];
    va_list args;
    va_start(args, text);
    std::vsnprintf(line, sizeof line, text, args);
    va_end(args);
    return line;
}

// "LPT1 at 0x378, LPT2 at 0xd100", or "" when the kernel lists none.
std::string listed_ports(const LptTable& table) {
    std::string list;
    for (std::size_t n = 0; n < table.size(); n++) {
        // A zero entry is a slot without a port. It is left out but still counts, so {0x378, 0,
        // 0x278} gives "LPT1 at 0x378, LPT3 at 0x278".
        if (table[n] == 0) continue;
        if (!list.empty()) list += ", ";
        list += format("LPT%zu at 0x%x", n + 1, unsigned(table[n]));
    }
    return list;
}

}  // namespace

std::string claim_message(const PortClaim& claim, const std::string& program, const char* name) {
    // The messages name a range of three consecutive ports: base 0x378 gives 0x378-0x37a.
    const unsigned first = claim.base, last = claim.base + 2u;
    switch (claim.outcome) {
        case ClaimOutcome::claimed:
            return "";
        case ClaimOutcome::no_such_port: {
            const std::string listed = listed_ports(claim.table);
            if (listed.empty()) {
                return format(
                    "%s: no LPT%d: the kernel lists no parallel port (is its driver "
                    "loaded? sudo modprobe parport_pc)\n",
                    name, claim.lpt);
            }
            return format("%s: no LPT%d: the kernel lists %s\n", name, claim.lpt, listed.c_str());
        }
        case ClaimOutcome::no_permission:
            return format(
                "%s: no permission for the ports of LPT%d (0x%x-0x%x): run it with sudo, "
                "or allow it once with: sudo setcap cap_sys_rawio+ep %s\n",
                name, claim.lpt, first, last, program.c_str());
        case ClaimOutcome::locked_down:
            return format(
                "%s: the kernel is locked down (Secure Boot) and refuses direct port "
                "access even to root: switch Secure Boot off in the firmware setup\n",
                name);
        // Leaves the switch for the message below, the only one here that shows claim.error.
        case ClaimOutcome::refused:
            break;
    }
    return format("%s: the kernel refused the ports of LPT%d (0x%x-0x%x): %s\n", name, claim.lpt,
                  first, last, std::strerror(claim.error));
}

std::string no_write_message(int lpt, std::uint16_t base, const char* name) {
    return format(
        "%s: the port of LPT%d at 0x%x does not take a write (its data register reads "
        "back unchanged): set it to SPP or PS/2 mode in the firmware setup\n",
        name, lpt, unsigned(base));
}

std::string identity_message(uid_t uid, int error, const char* name) {
    return format("%s: cannot give up root rights to become user %u: %s\n", name, unsigned(uid),
                  std::strerror(error));
}

std::string realtime_message(const RealtimeGrant& grant, const char* name) {
    if (grant.fifo && grant.locked) return "";
    // At least one grant is missing here. With fifo false and locked true, the first test fails
    // and the second picks "real-time scheduling".
    const char* what = !grant.fifo && !grant.locked ? "real-time scheduling and locked memory"
                       : !grant.fifo                ? "real-time scheduling"
                                                    : "locked memory";
    return format(
        "%s: running without %s (not granted): bus transfers may time out on a busy "
        "machine\n",
        name, what);
}

}  // namespace realpc
