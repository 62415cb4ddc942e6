#include "platform/linux/privileges.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace realpc {
namespace {

// A user or group number as sudo writes it: decimal digits only.
bool parse_id(const char* text, std::uint32_t& id) {
    if (!text || !*text) return false;
    std::uint64_t value = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + std::uint64_t(*p - '0');
        if (value >= 0xFFFFFFFFu) return false;  // (uid_t)-1 means "unchanged" to the kernel
    }
    id = std::uint32_t(value);
    return true;
}

int supplementary_groups(const Identity& who) {
    // Only root may set them; anyone else already has just their own.
    if (geteuid() != 0) return 0;
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(who.uid, &entry, buffer, sizeof buffer, &found) == 0 && found &&
        initgroups(found->pw_name, who.gid) == 0) {
        return 0;
    }
    // A user the system does not list keeps no groups but the one given.
    return setgroups(1, &who.gid) == 0 ? 0 : errno;
}

int drop_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, none) == 0 ? 0 : errno;
}

}  // namespace

Identity target_identity(uid_t real_uid, gid_t real_gid, const char* sudo_uid,
                         const char* sudo_gid) {
    std::uint32_t uid, gid;
    if (real_uid == 0 && parse_id(sudo_uid, uid) && parse_id(sudo_gid, gid)) {
        return {uid_t(uid), gid_t(gid)};
    }
    return {real_uid, real_gid};
}

int become(const Identity& who) {
    // Groups first: once the user has changed, the right to change them is gone.
    if (int error = supplementary_groups(who)) return error;
    if (setresgid(who.gid, who.gid, who.gid) != 0) return errno;
    if (setresuid(who.uid, who.uid, who.uid) != 0) return errno;
    if (who.uid != 0) {
        if (int error = drop_capabilities()) return error;
        // Proof that it holds: the way back to root must be shut.
        if (setuid(0) == 0 || seteuid(0) == 0) return EPERM;
    }
    return 0;
}

}  // namespace realpc
