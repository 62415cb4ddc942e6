// The one-line messages of kestrel's start-up, each ending in a line feed.
// All but the real-time note end the program with exit status 1; that one
// the program shows above its menu.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/linux/port_claim.h"
#include "platform/linux/realtime.h"

namespace realpc {

// Each message starts with `name`, the program's name ("kestrel: ...").

// Why the port could not be claimed; "" for a claimed one. `program` is the
// path to name in the setcap hint.
std::string claim_message(const PortClaim& claim, const std::string& program,
                          const char* name = "kestrel");

std::string no_write_message(int lpt, std::uint16_t base, const char* name = "kestrel");

std::string identity_message(uid_t uid, int error, const char* name = "kestrel");

// "" when both were granted.
std::string realtime_message(const RealtimeGrant& grant, const char* name = "kestrel");

}  // namespace realpc
