// The PC's side of every driver operation, against the simulated drive, at
// several port access costs and with timer interrupts: the line operations in
// their order, and every fixed delay and tick-window guard with its least and
// most time (testkit/pc_timing.h). The simulated drive would tolerate a
// delay left out; a real one may not, so the PC's own timing is checked here.
#include "testkit/pc_timing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit/sim_desk.h"

namespace {

using pc_timing::Expected;
using pc_timing::Line;
using test::close_channel;
using test::open_channel;
using test::read_channel;
using test::SimDesk;

struct Setting {
    sim::Nanos io_ns;
    sim::Nanos irq_ns;
};

void PrintTo(const Setting& s, std::ostream* os) {
    *os << s.io_ns << " ns an access, " << s.irq_ns << " ns in each timer interrupt";
}

// A desk at the setting; with a drive, its first job (the spin-up) done
// before anything is logged.
class PcTiming : public ::testing::TestWithParam<Setting> {
  protected:
    explicit PcTiming(bool drive = true) : desk_(options(drive)) {
        EXPECT_EQ(bus_init(1, 1), 0x37A);
        if (!drive) return;
        EXPECT_EQ(open_channel(8, 0, "$"), BUS_OK);
        listing_ = read_channel(8, 0xF0);
        EXPECT_EQ(listing_.status, BUS_EOI);
        close_channel(8, 0);
    }

    sim::SimOptions options(bool drive) const {
        sim::SimOptions o;
        o.machine.io_ns = GetParam().io_ns;
        o.machine.irq_ns = GetParam().irq_ns;
        o.no_drive = !drive;
        return o;
    }
    double access_ticks() const { return double(GetParam().io_ns) * host::pit_hz / 1e9; }
    Expected expected() const {
        return Expected(access_ticks(), double(GetParam().irq_ns) * host::pit_hz / 1e9);
    }

    // Runs `call` with the port log on, then checks it against `want`.
    template <typename Call>
    void check(Call call, const Expected& want) {
        const std::uint8_t control = desk_.machine().control_register(1);
        std::vector<sim::PortAccess> log;
        desk_.machine().log_accesses(&log);
        call();
        desk_.machine().log_accesses(nullptr);
        EXPECT_EQ(pc_timing::check(log, want, control, access_ticks()), 0);
    }

    SimDesk desk_;
    test::ChannelRead listing_;  // the directory, as the warm-up read it
};

TEST_P(PcTiming, ReadDriveStatus) {
    char text[81] = "";
    Expected want = expected();
    const std::string message = "00, OK,00,00";
    want.talk_and_receive(8, 0x6F, message.size() + 1, true);  // the CR comes with EOI
    want.pause_after_write(100, "read_drive_status: after the message (100)");
    want.untalk().close(8, 0x0F);
    check([&] { read_drive_status(8, text, sizeof text); }, want);
    EXPECT_EQ(text, message);
}

TEST_P(PcTiming, SendDriveCommand) {
    Expected want = expected();
    want.open(8, 0x6F, "I0").close(8, 0x0F);
    check([] { send_drive_command(8, "I0"); }, want);
    EXPECT_EQ(bus_status(), BUS_OK);
}

TEST_P(PcTiming, DirectoryOpenTalkAndClose) {
    Expected want = expected();
    want.open(8, 0, "$").talk_and_receive(8, 0xF0, listing_.bytes.size(), true);
    want.untalk().close(8, 0);
    check(
        [&] {
            open_channel(8, 0, "$");
            EXPECT_EQ(read_channel(8, 0xF0).bytes, listing_.bytes);
            close_channel(8, 0);
        },
        want);
}

TEST_P(PcTiming, LogicalFileGetReadAndWrite) {
    uint8_t secondary = 2;
    Expected want = expected();
    want.open(8, 0x62, "0:HELLO");
    want.talk_and_receive(8, 0x62, 1, false);
    want.pause_after_write(100, "file_get: after the byte (100)");
    want.untalk();
    want.talk_and_receive(8, 0x62, 10, false).untalk();
    want.close(8, 0x02);
    check(
        [&] {
            file_open(2, 8, &secondary, "0:HELLO");
            file_get(2);
            uint8_t buffer[10];
            EXPECT_EQ(file_read(2, buffer, 10), 10);
            bus_untalk();
            file_close(2);
        },
        want);

    uint8_t command = 15;
    file_open(15, 8, &command, "");
    Expected write = expected();
    write.listen(8).listen_secondary(0x6F).puts("I0");
    write.pause_after_line_test(100, "file_write: after the data (100)");
    write.unlisten_flushing('0');
    check([] { file_write(15, reinterpret_cast<const uint8_t*>("I0"), 2); }, write);
    file_close(15);
}

class PcTimingNoDrive : public PcTiming {
  protected:
    PcTimingNoDrive() : PcTiming(false) {}
};

// LISTEN with nobody on the bus: the command's window runs out, the lines
// are released, and the delay after the command still follows.
TEST_P(PcTimingNoDrive, ListenToNobody) {
    Expected want = expected();
    want.at_once(Line::data, false, "LISTEN: DATA released");
    want.at_once(Line::clk, true, "LISTEN: CLK pulled");
    want.at_once(Line::atn, true, "LISTEN: ATN pulled");
    want.send_byte_unanswered(0x28, "LISTEN");
    want.pause_after_write(50, "LISTEN: after the command byte (50)");
    want.at_once(Line::data, false, "the next write: DATA released");
    check(
        [] {
            bus_listen(8);
            EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
            bus_data(1);
        },
        want);
}

INSTANTIATE_TEST_SUITE_P(Settings, PcTiming,
                         ::testing::Values(Setting{500, 0}, Setting{1000, 0}, Setting{2000, 0},
                                           Setting{500, 40'000}, Setting{1000, 100'000},
                                           Setting{2000, 40'000}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return std::to_string(info.param.io_ns) + "ns_irq_" +
                                    std::to_string(info.param.irq_ns / 1000) + "us";
                         });

INSTANTIATE_TEST_SUITE_P(Settings, PcTimingNoDrive,
                         ::testing::Values(Setting{500, 0}, Setting{1000, 0}, Setting{2000, 0},
                                           Setting{1000, 100'000}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return std::to_string(info.param.io_ns) + "ns_irq_" +
                                    std::to_string(info.param.irq_ns / 1000) + "us";
                         });

}  // namespace
