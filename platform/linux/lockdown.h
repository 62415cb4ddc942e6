// The kernel's lockdown (on with Secure Boot on most distributions): it
// refuses ioperm and /dev/port even to root.
#pragma once

#include <string>

namespace realpc {

inline const char* const kernel_lockdown_file = "/sys/kernel/security/lockdown";

// The file lists the modes with the one in force in brackets:
// "none [integrity] confidentiality". True when that one is not "none";
// false when the file cannot be read (no lockdown support, or securityfs
// not mounted).
bool kernel_locked_down(const std::string& lockdown_file);

}  // namespace realpc
