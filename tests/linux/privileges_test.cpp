// Giving up root: whom the program becomes, and that it cannot come back.
#include "platform/linux/privileges.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

using realpc::Identity;
using realpc::target_identity;

TEST(TargetIdentity, TableOfCases) {
    struct Case {
        uid_t real_uid;
        gid_t real_gid;
        const char* sudo_uid;
        const char* sudo_gid;
        Identity expected;
    };
    for (Case c : {
             Case{0, 0, "1000", "1000", {1000, 1000}},          // sudo kestrel
             Case{0, 0, "1000", "100", {1000, 100}},            // the user's own group
             Case{0, 0, nullptr, nullptr, {0, 0}},              // root itself
             Case{0, 0, "1000", nullptr, {0, 0}},               // half of sudo's pair
             Case{0, 0, "", "", {0, 0}},                        //
             Case{0, 0, "10x0", "1000", {0, 0}},                // not a number
             Case{0, 0, "-1", "1000", {0, 0}},                  //
             Case{0, 0, "4294967295", "1000", {0, 0}},          // (uid_t)-1: "no change"
             Case{0, 0, "99999999999", "1000", {0, 0}},         // too large
             Case{1000, 1000, "0", "0", {1000, 1000}},          // set-user-ID: SUDO_* not believed
             Case{1000, 1000, nullptr, nullptr, {1000, 1000}},  // file capabilities
         }) {
        const Identity got = target_identity(c.real_uid, c.real_gid, c.sudo_uid, c.sudo_gid);
        EXPECT_EQ(got.uid, c.expected.uid) << (c.sudo_uid ? c.sudo_uid : "(none)");
        EXPECT_EQ(got.gid, c.expected.gid) << (c.sudo_uid ? c.sudo_uid : "(none)");
    }
}

// Runs `check` in a child process; its exit status says which check failed.
int in_child(int (*check)()) {
    const pid_t child = fork();
    if (child == 0) _exit(check());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

int drop_to_unlisted_user() {
    if (realpc::become({54321, 54322}) != 0) return 1;
    uid_t r, e, s;
    getresuid(&r, &e, &s);
    if (r != 54321 || e != 54321 || s != 54321) return 2;
    gid_t gr, ge, gs;
    getresgid(&gr, &ge, &gs);
    if (gr != 54322 || ge != 54322 || gs != 54322) return 3;
    gid_t groups[64];
    const int n = getgroups(64, groups);
    if (n != 1 || groups[0] != 54322) return 4;  // root's groups are gone
    if (setuid(0) == 0 || seteuid(0) == 0 || setgid(0) == 0) return 5;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, caps) != 0) return 6;
    for (auto& c : caps) {
        if (c.effective || c.permitted || c.inheritable) return 7;
    }
    return 0;
}

int stay_root() {
    // Root without sudo stays root: there is nobody else to be.
    if (realpc::become({0, 0}) != 0) return 1;
    return geteuid() == 0 ? 0 : 2;
}

TEST(Become, RootDropsToTheUserForGood) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (as in CI)";
    EXPECT_EQ(in_child(drop_to_unlisted_user), 0);
    EXPECT_EQ(in_child(stay_root), 0);
}

TEST(Become, AnOrdinaryUserCannotBecomeSomeoneElse) {
    if (geteuid() != 0) {
        EXPECT_NE(realpc::become({getuid() + 1, getgid()}), 0);
        return;
    }
    // As root: first become an ordinary user, then try.
    EXPECT_EQ(in_child([] {
                  if (realpc::become({54321, 54321}) != 0) return 1;
                  return realpc::become({54323, 54323}) != 0 ? 0 : 2;
              }),
              0);
}

}  // namespace
