// Claiming the cable's port, and the one-line message for each way it fails.
#include "platform/linux/port_claim.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "programs/kestrel/startup_messages.h"
#include "tests/linux/fake_registers.h"
#include "tests/linux/temp_dir.h"

namespace {

using realpc::ClaimOutcome;

// Checks the claiming of a cable port, the trial write to it and the start-up messages, using fake
// registers and a temporary directory in place of the kernel's files. A claim test goes through
// claim(), which hands the fixture's registers and places to claim_cable_port, and then feeds the
// result to claim_message, so outcome and wording are checked together. The fake records grants
// and register accesses, which lets a test show that a failed claim asked for nothing or touched
// nothing. The tests after the fixture's own need no directory: they use registers of their own or
// compare texts alone.
struct PortClaimTest : ::testing::Test {
    fake::TempDir dir;
    fake::Registers registers;
    // Built from dir.path, so dir must stay declared above it. The constructor writes no lockdown
    // file, so a test starts without one.
    realpc::ClaimPlaces places{(dir.path / "parport").string(), (dir.path / "lockdown").string()};

    PortClaimTest() {
        dir.write("parport/parport0/base-addr", "888\t1912\n");
        dir.write("parport/parport1/base-addr", "53504\t53512\n");
    }
    realpc::PortClaim claim(int lpt, bool holds_raw_io = false) {
        return realpc::claim_cable_port(registers, lpt, places, holds_raw_io);
    }
};

TEST_F(PortClaimTest, GrantsExactlyTheThreeRegistersOfTheListedPort) {
    // LPT numbers count from 1 and the parport directories from 0: LPT2 is parport1, whose decimal
    // 53504 is 0xD100.
    const auto c = claim(2);
    EXPECT_EQ(c.outcome, ClaimOutcome::claimed);
    EXPECT_EQ(c.base, 0xD100);
    EXPECT_EQ(c.table, (realpc::LptTable{0x378, 0xD100, 0, 0}));
    ASSERT_EQ(registers.grants.size(), 1u);
    EXPECT_EQ(registers.grants[0], (std::pair<std::uint16_t, unsigned>{0xD100, 3}));
    EXPECT_TRUE(registers.accesses.empty()) << "claiming touches no register";
    EXPECT_EQ(realpc::claim_message(c, "kestrel"), "");
}

TEST_F(PortClaimTest, NoSuchPortAsksNothingOfTheKernel) {
    // Both numbers fit the table's four entries, but only the first two are filled, so the entry
    // found is 0.
    for (int lpt : {3, 4}) {
        const auto c = claim(lpt);
        EXPECT_EQ(c.outcome, ClaimOutcome::no_such_port);
        EXPECT_EQ(realpc::claim_message(c, "kestrel"),
                  "kestrel: no LPT" + std::to_string(lpt) +
                      ": the kernel lists LPT1 at 0x378, LPT2 at 0xd100\n");
    }
    EXPECT_TRUE(registers.grants.empty());

    // With no directory the table is empty, and the message asks about the driver instead of
    // listing ports.
    places.parport_dir = (dir.path / "none").string();
    const auto c = claim(1);
    EXPECT_EQ(c.outcome, ClaimOutcome::no_such_port);
    EXPECT_EQ(realpc::claim_message(c, "kestrel"),
              "kestrel: no LPT1: the kernel lists no parallel port (is its driver loaded? sudo "
              "modprobe parport_pc)\n");
    EXPECT_TRUE(registers.grants.empty());
}

TEST_F(PortClaimTest, RefusalsSayWhyAndHowToGetAccess) {
    struct Case {
        int error;
        bool holds_raw_io;
        const char* lockdown;  // null: no lockdown file
        ClaimOutcome outcome;
        const char* message;
    };
    const char* const no_permission =
        "kestrel: no permission for the ports of LPT1 (0x378-0x37a): run it with sudo, or allow "
        "it once with: sudo setcap cap_sys_rawio+ep /usr/local/bin/kestrel\n";
    const char* const locked_down =
        "kestrel: the kernel is locked down (Secure Boot) and refuses direct port access even to "
        "root: switch Secure Boot off in the firmware setup\n";
    for (Case c : {
             // The bracketed word in the lockdown file is the mode in force. On EPERM, [none] or
             // no file means a missing right, unless the process already holds it; EINVAL ends in
             // the system's own error text.
             Case{EPERM, false, nullptr, ClaimOutcome::no_permission, no_permission},
             Case{EPERM, false, "[none] integrity confidentiality\n", ClaimOutcome::no_permission,
                  no_permission},
             Case{EPERM, false, "none [integrity] confidentiality\n", ClaimOutcome::locked_down,
                  locked_down},
             Case{EPERM, false, "none integrity [confidentiality]\n", ClaimOutcome::locked_down,
                  locked_down},
             // Refused although the process has the right: lockdown, even
             // where securityfs does not show it.
             Case{EPERM, true, nullptr, ClaimOutcome::locked_down, locked_down},
             Case{EINVAL, false, nullptr, ClaimOutcome::refused,
                  "kestrel: the kernel refused the ports of LPT1 (0x378-0x37a): Invalid "
                  "argument\n"},
         }) {
        // The rows share one directory: a file left by the [confidentiality] row would let the
        // next row, which has none, pass for the wrong reason. Removing an absent file is no
        // error.
        std::filesystem::remove(places.lockdown_file);
        if (c.lockdown) dir.write("lockdown", c.lockdown);
        registers.refuse_with = c.error;
        const auto result = claim(1, c.holds_raw_io);
        EXPECT_EQ(result.outcome, c.outcome) << c.error << " " << (c.lockdown ? c.lockdown : "");
        EXPECT_EQ(realpc::claim_message(result, "/usr/local/bin/kestrel"), c.message);
    }
    EXPECT_TRUE(registers.accesses.empty());
}

TEST(PortTest, AWorkingPortPassesAndKeepsItsData) {
    fake::Registers registers;
    registers.latches[0x378] = 0x3C;
    registers.latches[0x37A] = 0xE4;  // input direction, left by some other program
    EXPECT_TRUE(realpc::port_takes_write(registers, 0x378));
    EXPECT_EQ(registers.latches[0x37A], CONTROL_REST) << "lines released first";
    EXPECT_EQ(registers.latches[0x378], 0x3C);
    // 0xE4 with bit 5 (0x20) cleared is 0xC4. This comes first because a port set to input reads
    // its pins at the data register, not the value written.
    EXPECT_EQ(registers.accesses.front(), (fake::Access{0x37A, 0xC4, true}));
    for (std::uint16_t port : registers.ports_touched()) {
        EXPECT_TRUE(port == 0x378 || port == 0x37A) << std::hex << port;
    }
}

TEST(PortTest, NothingThereFailsWithItsMessage) {
    fake::Registers registers;
    registers.port_present = false;
    EXPECT_FALSE(realpc::port_takes_write(registers, 0xD100));
    EXPECT_EQ(realpc::no_write_message(2, 0xD100),
              "kestrel: the port of LPT2 at 0xd100 does not take a write (its data register "
              "reads back unchanged): set it to SPP or PS/2 mode in the firmware setup\n");
}

TEST(StartupMessages, RealTimeNoteNamesWhatWasNotGranted) {
    struct Case {
        realpc::RealtimeGrant grant;
        const char* message;
    };
    const std::string tail = " (not granted): bus transfers may time out on a busy machine\n";
    // The grant's first flag is scheduling, the second locked memory; the message names those that
    // are false.
    for (Case c : {Case{{true, true}, ""}, Case{{false, true}, "real-time scheduling"},
                   Case{{true, false}, "locked memory"},
                   Case{{false, false}, "real-time scheduling and locked memory"}}) {
        // An empty name stands for a full grant, where the whole line is empty, not just the name.
        const std::string expected =
            *c.message ? "kestrel: running without " + std::string(c.message) + tail : "";
        EXPECT_EQ(realpc::realtime_message(c.grant), expected);
    }
    EXPECT_EQ(realpc::identity_message(1000, EPERM),
              "kestrel: cannot give up root rights to become user 1000: Operation not "
              "permitted\n");
}

}  // namespace
