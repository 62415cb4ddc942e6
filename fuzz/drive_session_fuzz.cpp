// The simulated drive (bus engine, DOS, demo disk) under a fuzzed session
// of driver operations: addressing in any order, any secondary, bytes sent
// and received, lines pulled and let go by hand, pauses, RESET pulses,
// logical files, commands. Whatever the session did, it ends in bounded
// virtual time, the PC is left clean, and once the PC lets go of the bus
// the drive answers a status read with a well-formed message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "drive/demo_disk.h"
#include "drive/drive1541.h"
#include "drive/drive_dos.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/pc_checks.h"
#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_platform.h"

namespace {

constexpr sim::Nanos ms = 1'000'000;
constexpr int max_steps = 24;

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
            for (char c : in.text()) bus_put(std::uint8_t(c));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const sim::D64Image demo = sim::make_demo_disk();
    fuzz::FuzzInput in(data, size);
    sim::MachineConfig config;
    config.io_ns = in.flag() ? 500 : 1000;
    sim::Machine machine(config);
    sim::install_machine(&machine);
    auto dos = sim::make_drive_dos(demo);
    sim::Drive1541 drive(machine.bus(), *dos);
    fuzz::require(bus_init(1, 1) == 0x37A, "no port");

    for (int steps = 0; steps < max_steps && !in.empty(); ++steps) {
        const sim::Nanos before = machine.now();
        run_step(in, machine);
        // A pause is at most 26 ms; an operation that fails gives up in
        // its own time-outs (a status read meets at most four of them).
        fuzz::require(machine.now() - before < 6000 * ms, "a step took longer than its bound");
    }
    for (int f = 1; f < 16; ++f) file_close(std::uint8_t(f));
    bus_release();
    fuzz::require_pc_left_clean(machine, 0x378);

    // Whatever came before (the session may have used the driver out of
    // order, leaving a byte held back for a listener that never was): with
    // the driver set up afresh, and after any self-test a reset started,
    // the drive answers.
    machine.advance(1500 * ms);
    fuzz::require(bus_init(1, 1) == 0x37A, "the port is gone");
    char text[64];
    read_drive_status(8, text, sizeof text);
    fuzz::require(bus_status() == BUS_EOI, "the drive no longer answers a status read");
    const std::string message(text);
    fuzz::require(message.size() >= 11 && message[0] >= '0' && message[0] <= '9' &&
                      message[1] >= '0' && message[1] <= '9' && message[2] == ',',
                  "a status read that is not a status message");
    sim::install_machine(nullptr);
    return 0;
}
