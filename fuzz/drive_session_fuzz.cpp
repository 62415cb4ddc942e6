// The simulated drive (bus engine, DOS, demo disk) under a fuzzed session
// of driver operations: addressing in any order, any secondary, bytes sent
// and received, lines pulled and let go by hand, pauses, RESET pulses,
// logical files, commands; and faults on the bus (a glitching line, a line
// held low from a moment on, the drive switched off). Whatever the session
// did, every step ends in bounded virtual time, the PC is left clean, and
// once the faults are gone (glitches stopped, the line let go, the drive
// on again) the drive answers a status read with a well-formed message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/disk/demo_disk.h"
#include "drive/faults/drive_power.h"
#include "drive/faults/line_glitches.h"
#include "drive/faults/stuck_line.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/pc_checks.h"
#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_platform.h"

namespace {

constexpr sim::Nanos ms = 1'000'000;
constexpr int max_steps = 24;
constexpr sim::Nanos session_budget = 10'000 * ms;

enum Step : std::uint8_t {
    listen,
    talk,
    listen_secondary,
    talk_secondary,
    put,
    unlisten,
    untalk,
    receive,
    set_line,
    pause,
    reset_pulse,
    open_file,
    read_file,
    close_file,
    status,
    command,
    abort_all,
    step_kinds,
};

std::uint8_t device_from(std::uint8_t b) {
    return std::uint8_t(8 + (b & 3));
}

void run_step(fuzz::FuzzInput& in, sim::Machine& machine) {
    const std::uint8_t kind = in.byte() % step_kinds;
    const std::uint8_t arg = in.byte();
    switch (kind) {
        case listen:
            bus_listen(device_from(arg));
            break;
        case talk:
            bus_talk(device_from(arg));
            break;
        case listen_secondary:
            bus_listen_secondary(arg);
            break;
        case talk_secondary:
            bus_talk_secondary(arg);
            break;
        case put:
            // As a caller does: no more bytes once one has failed (each
            // failed byte waits out its own time-out).
            for (char c : in.text()) {
                bus_put(std::uint8_t(c));
                if (bus_status() != BUS_OK) break;
            }
            break;
        case unlisten:
            bus_unlisten();
            break;
        case untalk:
            bus_untalk();
            break;
        case receive:
            for (int i = 0; i < (arg & 0x3F); ++i) {
                bus_receive_byte();
                if (bus_status() != BUS_OK) break;
            }
            break;
        case set_line: {
            const std::uint8_t level = (arg >> 2) & 1;
            if ((arg & 3) == 0) bus_atn(level);
            if ((arg & 3) == 1) bus_clock(level);
            if ((arg & 3) == 2) bus_data(level);
            if ((arg & 3) == 3) bus_release();
            break;
        }
        case pause:
            // Up to 25.5 ms with the program not running, or a timed delay.
            if (arg & 1)
                machine.advance(sim::Nanos(arg) * 100'000);
            else
                delay_long(arg >> 2);
            break;
        case reset_pulse:
            // INIT low and back: the cable holds the drive in reset.
            port_out(control_port, std::uint8_t(control_shadow & ~0x04));
            machine.advance(sim::Nanos(arg + 1) * 10'000);
            port_out(control_port, control_shadow);
            break;
        case open_file: {
            std::uint8_t secondary = arg & 0x1F;  // > 15 and > 0x7F are refused by the driver
            if (arg & 0x80) secondary = arg;
            const std::string name = in.text();
            file_open(std::uint8_t(1 + (arg % 15)), device_from(in.byte()), &secondary,
                      name.c_str());
            break;
        }
        case read_file: {
            std::uint8_t buffer[256];
            file_read(std::uint8_t(arg % 16), buffer, std::uint16_t(1 + in.byte()));
            break;
        }
        case close_file:
            file_close(std::uint8_t(arg % 16));
            break;
        case status: {
            char text[64];
            read_drive_status(device_from(arg), text, std::uint16_t(1 + in.byte() % 64));
            fuzz::require(std::string(text).size() < 64, "a status text longer than its buffer");
            break;
        }
        case command:
            send_drive_command(device_from(arg), in.text().c_str());
            break;
        case abort_all:
            bus_abort();
            break;
    }
}

// The faults of a session, from two bytes and their parameters.
struct Faults {
    std::unique_ptr<sim::LineGlitches> glitches;
    std::unique_ptr<sim::StuckLine> stuck;
    sim::Nanos off_at = 0;

    Faults(fuzz::FuzzInput& in, sim::Bus& bus, sim::DrivePower& power) {
        static constexpr sim::Line lines[3] = {sim::Line::atn, sim::Line::clk, sim::Line::data};
        const std::uint8_t which = in.byte();
        if (which & 3) {
            const std::uint32_t rate = (in.byte() + 1u) * 200u;  // 200 to 51,200 a second
            glitches = std::make_unique<sim::LineGlitches>(
                bus, sim::GlitchSetting{lines[(which & 3) - 1], rate, in.byte()});
        }
        if (which & 0x0C) {
            const sim::Nanos from = sim::Nanos(in.byte()) * 2 * ms;  // up to half a second in
            stuck = std::make_unique<sim::StuckLine>(
                bus, sim::StuckSetting{lines[((which >> 2) & 3) - 1], from});
        }
        if (which & 0x10) {
            off_at = sim::Nanos(in.byte()) * 2 * ms;
            power.switch_off_at(off_at);
        }
    }
    // After the switch-off, if the session ended before it.
    void remove(sim::Machine& machine, sim::DrivePower& power) {
        if (machine.now() <= off_at) machine.advance(off_at + 1 - machine.now());
        machine.bus().run_until(machine.now());
        if (glitches) glitches->stop();
        if (stuck) stuck->remove();
        power.switch_on_at(machine.now());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const sim::D64Image demo = sim::make_demo_disk();
    fuzz::FuzzInput in(data, size);
    sim::MachineConfig config;
    config.io_ns = in.flag() ? 500 : 1000;
    sim::Machine machine(config);
    sim::install_machine(&machine);
    auto dos = sim::make_drive_dos(demo);
    sim::DrivePower power(machine.bus(), *dos, {});
    Faults faults(in, machine.bus(), power);
    fuzz::require(bus_init(1, 1) == 0x37A, "no port");

    // A session whose steps keep failing (a held line makes every wait run
    // out, seconds each) stops early, or one input would take minutes.
    const sim::Nanos session_end = machine.now() + session_budget;
    for (int steps = 0; steps < max_steps && !in.empty() && machine.now() < session_end; ++steps) {
        const sim::Nanos before = machine.now();
        run_step(in, machine);
        // A pause is at most 26 ms; a wait of the driver that fails gives
        // up within about 3.6 s (a listener that is never ready), and no
        // step holds more than a dozen of them (an OPEN whose name fails:
        // LISTEN, OPEN, the byte with its EOI, then UNLISTEN and UNTALK).
        fuzz::require(machine.now() - before < 45'000 * ms, "a step took longer than its bound");
    }
    for (int f = 1; f < 16; ++f) file_close(std::uint8_t(f));
    bus_release();
    fuzz::require_pc_left_clean(machine, 0x378);

    // Whatever came before (the session may have used the driver out of
    // order, leaving a byte held back for a listener that never was): with
    // the faults gone, the driver set up afresh, and after any self-test
    // that a reset or the power started, the drive answers.
    faults.remove(machine, power);
    machine.advance(1500 * ms);
    fuzz::require(bus_init(1, 1) == 0x37A, "the port is gone");
    // The first read ends the message under way (a read broken off earlier
    // leaves the rest of it to send). Its UNTALK takes the drive to its idle
    // loop, which runs a command the session left waiting, as the drive's
    // DOS does: the second read gives that command's message. By then
    // nothing is left, and the third says OK.
    char text[64];
    read_drive_status(8, text, sizeof text);
    if (bus_status() != BUS_EOI && power.drive()->engine().mode() == sim::BusEngine::Mode::busy) {
        // The session lost the drive's DOS for good ("U" alone jumps into
        // RAM, a search round a loop that finds nothing): only RESET brings
        // it back, as on a desk.
        port_out(control_port, std::uint8_t(control_shadow & ~0x04));
        machine.advance(1 * ms);
        port_out(control_port, control_shadow);
        machine.advance(1500 * ms);
        read_drive_status(8, text, sizeof text);
    }
    fuzz::require(bus_status() == BUS_EOI, "the drive no longer answers a status read");
    read_drive_status(8, text, sizeof text);
    fuzz::require(bus_status() == BUS_EOI, "the drive answers one status read only");
    const std::string message(text);
    fuzz::require(message.size() >= 11 && message[0] >= '0' && message[0] <= '9' &&
                      message[1] >= '0' && message[1] <= '9' && message[2] == ',',
                  "a status read that is not a status message");
    read_drive_status(8, text, sizeof text);
    fuzz::require(bus_status() == BUS_EOI && std::string(text) == "00, OK,00,00",
                  "the message after a whole one is not OK");
    sim::install_machine(nullptr);
    return 0;
}
