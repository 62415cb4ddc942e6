// The drive switched off and on under the driver: while it is off nothing
// answers and its lines are let go; switched off mid-listing, the read
// fails instead of ending as if the listing were whole; switched on again,
// it starts from power-on and the next read works.
#include "drive/faults/drive_power.h"

#include <gtest/gtest.h>

#include <memory>

#include "busdriver/bus.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/disk/demo_disk.h"
#include "testkit/sim_desk.h"
#include "testkit/sim_pc.h"

namespace {

// Switches the simulated drive off and on between calls to the PC's bus driver, then checks the
// status the driver reports, the simulated time it needed and which lines stay low. Switching is
// scheduled at a moment on the machine's clock, and the tests settle the PC before scheduling it
// during a run. After switching on, they let the self-test time pass before reading again. The
// fixture covers a drive that starts at once; the last test builds its own with a later power-on.
constexpr sim::Nanos ms = 1'000'000, second = 1'000'000'000;

class DrivePowerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(bus_init(1, 1), 0x37A); }
    sim::Machine& machine() { return pc.machine(); }
    // The bus status is saved straight after the read, before another driver call can change it. A
    // read that gets nothing gives an empty string.
    std::string status_text(int16_t& status) {
        char text[81];
        read_drive_status(8, text, sizeof text);
        status = bus_status();
        return text;
    }
    // Every line that is low is one the PC itself pulls.
    void expect_only_the_pc_pulls() {
        pc.settle();
        EXPECT_EQ(pc.bus().high(sim::Line::atn), !test::SimPc::pc_pulls_atn());
        EXPECT_EQ(pc.bus().high(sim::Line::clk), !test::SimPc::pc_pulls_clk());
        EXPECT_EQ(pc.bus().high(sim::Line::data), !test::SimPc::pc_pulls_data());
    }
    // Uses EXPECT, so a failure is reported but the bytes read so far still come back to the
    // caller.
    std::vector<std::uint8_t> whole_listing() {
        EXPECT_EQ(test::open_channel(8, 0, "$"), BUS_OK);
        const auto r = test::read_channel(8, 0x60);
        EXPECT_EQ(r.status, BUS_EOI);
        EXPECT_EQ(test::close_channel(8, 0), BUS_OK);
        return r.bytes;
    }

    // Declaration order matters: `power` is built on the bus and the DOS, so it comes last and is
    // destroyed first.
    test::SimPc pc;
    std::unique_ptr<sim::Dos1541> dos = sim::make_drive_dos(sim::make_demo_disk());
    sim::DrivePower power{pc.bus(), *dos, {}};
};

TEST_F(DrivePowerTest, OffNothingAnswersOnAgainItStartsFresh) {
    int16_t status = 0;
    EXPECT_EQ(status_text(status), "73,CBM DOS V2.6 1541,00,00");
    ASSERT_TRUE(power.on());

    pc.settle();
    power.switch_off_at(machine().now() + 5 * ms);
    machine().advance(10 * ms);
    const sim::Nanos start = machine().now();
    EXPECT_EQ(status_text(status), "");
    EXPECT_EQ(status, BUS_NO_DEVICE);
    // An absent drive has to be noticed quickly, not only after a long time-out.
    EXPECT_LT(machine().now() - start, 100 * ms);
    EXPECT_FALSE(power.on());
    expect_only_the_pc_pulls();

    pc.settle();
    power.switch_on_at(machine().now());
    // A switch-on time of now takes effect at once, before the clock is advanced.
    EXPECT_TRUE(power.on());
    machine().advance(1200 * ms);  // the self-test
    // The first read already took the power-on message, so seeing it again shows that the DOS
    // restarted.
    EXPECT_EQ(status_text(status), "73,CBM DOS V2.6 1541,00,00");
    EXPECT_EQ(status, BUS_EOI);
}

TEST_F(DrivePowerTest, OffMidListingTheReadFailsAndAfterPowerOnItIsWhole) {
    const std::vector<std::uint8_t> listing = whole_listing();
    ASSERT_GT(listing.size(), 100u);

    ASSERT_EQ(test::open_channel(8, 0, "$"), BUS_OK);
    bus_talk(8);
    bus_talk_secondary(0x60);
    ASSERT_EQ(bus_status(), BUS_OK);
    std::vector<std::uint8_t> got;
    for (int i = 0; i < 20; ++i) got.push_back(bus_receive_byte());
    ASSERT_EQ(bus_status(), BUS_OK);
    pc.settle();
    power.switch_off_at(machine().now() + 1 * ms);  // mid-byte, or between two
    const sim::Nanos start = machine().now();
    // The size limit ends the loop even if the driver never reports an error. Twenty bytes are in
    // already and fewer than 25 are allowed in the end.
    while (bus_status() == BUS_OK && got.size() < listing.size() + 10)
        got.push_back(bus_receive_byte());
    EXPECT_EQ(bus_status(), BUS_READ_TIMEOUT);
    EXPECT_LT(got.size(), 25u);
    EXPECT_LT(machine().now() - start, 500 * ms);
    bus_untalk();
    EXPECT_NE(bus_status(), BUS_OK);  // nobody took the UNTALK
    expect_only_the_pc_pulls();

    pc.settle();
    power.switch_on_at(machine().now() + 100 * ms);
    // The drive comes on after 100 ms, which leaves 1400 ms for the self-test; the other tests
    // allow 1200 ms.
    machine().advance(1500 * ms);
    EXPECT_EQ(whole_listing(), listing);
}

TEST_F(DrivePowerTest, SwitchingAnOffDriveOffOrAnOnDriveOnChangesNothing) {
    power.switch_on_at(0);
    const sim::Drive1541* drive = power.drive();
    pc.settle();
    power.switch_on_at(machine().now());
    // The same pointer shows that the running drive was not replaced.
    EXPECT_EQ(power.drive(), drive);
    power.switch_off_at(machine().now());
    power.switch_off_at(machine().now());
    EXPECT_FALSE(power.on());
    int16_t status = 0;
    status_text(status);
    EXPECT_EQ(status, BUS_NO_DEVICE);
}

}  // namespace

TEST(DrivePowerLater, SwitchedOffBeforeItsOwnPowerOnItStaysOff) {
    test::SimPc pc;
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    auto dos = sim::make_drive_dos(sim::make_demo_disk());
    sim::DriveConfig config;
    config.power_on = 500 * ms;
    sim::DrivePower power(pc.bus(), *dos, config);
    // Off at 100 ms, the drive's own power-on at 500 ms, the check after 2 s: both moments have
    // passed, and the later one must not bring the drive up.
    power.switch_off_at(100 * ms);
    pc.machine().advance(2 * second);
    char text[81];
    read_drive_status(8, text, sizeof text);
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);

    pc.settle();
    power.switch_on_at(pc.machine().now());
    pc.machine().advance(1200 * ms);
    read_drive_status(8, text, sizeof text);
    EXPECT_EQ(bus_status(), BUS_EOI);
    EXPECT_STREQ(text, "73,CBM DOS V2.6 1541,00,00");
}
