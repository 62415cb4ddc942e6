// Giving up the rights that claiming the port needed, so that the program
// does all the rest (the console, "testdisk.d64") as the user who ran it.
// The kernel's I/O permission survives the change of user: it was granted
// to the process, not to its user.
#pragma once

#include <sys/types.h>

namespace realpc {

struct Identity {
    uid_t uid;
    gid_t gid;
};

// Whom the program goes on as: under sudo (the real user is root and
// SUDO_UID and SUDO_GID name the invoking user) that user; otherwise the
// real user, so that a set-user-ID program or one given capabilities gives
// them up. SUDO_UID and SUDO_GID are believed only when the real user is
// root: anyone else could set them. `sudo_uid` and `sudo_gid` may be null.
Identity target_identity(uid_t real_uid, gid_t real_gid, const char* sudo_uid,
                         const char* sudo_gid);

// Becomes `who` for good: supplementary groups (the user's own, when the
// process may set them), group, user, and no capabilities left unless `who`
// is root. 0, or the errno value of the step that failed.
int become(const Identity& who);

}  // namespace realpc
