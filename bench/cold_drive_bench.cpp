// The slowest things a real drive does, at the drive's slow setting, through
// the bus driver at 0.5, 1 and 2 us a port access: a U1 with the motor
// stopped and the head 17 tracks away, and the first OPEN of a file after
// power-on on tracks 19, 1 and 35. For each: whether the driver got its
// first byte, the drive's time (from the command to the first byte), the
// driver's longest wait (measured against a drive that never answers) and
// the margin between them.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/disk/d64_writer.h"
#include "drive/engine/drive1541.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_platform.h"
#include "testkit/disk_with_file_on.h"

namespace {

using sim::Nanos;

using test::disk_with_file_on;

struct ColdDesk {
    sim::Machine machine;
    std::unique_ptr<sim::Dos1541> dos;
    std::unique_ptr<bench::BusyCountingDos> counting;
    std::unique_ptr<sim::Drive1541> drive;
    sim::Machine* previous;
    ColdDesk(Nanos io_ns, sim::D64Image disk) : machine(config(io_ns)) {
        previous = sim::installed_machine();
        sim::install_machine(&machine);
        dos = sim::make_drive_dos(std::move(disk));
        sim::DriveConfig c;
        c.timing = sim::TimingSetting::slow();
        counting = std::make_unique<bench::BusyCountingDos>(*dos);
        drive = std::make_unique<sim::Drive1541>(machine.bus(), *counting, c);
        bus_init(1, 1);
    }
    ~ColdDesk() { sim::install_machine(previous); }
    static sim::MachineConfig config(Nanos io_ns) {
        sim::MachineConfig c;
        c.io_ns = io_ns;
        return c;
    }
};

struct Outcome {
    int status = 0;
    double seconds = 0;  // from the command to the first byte (or the failure)
    double drive = 0;    // the drive's disk time for the command
};

// TALK on `secondary` and one byte, timed from `start`.
Outcome first_byte(ColdDesk& d, uint8_t secondary, Nanos start, Nanos busy_before) {
    bus_talk(8);
    if (bus_status() == BUS_OK) bus_talk_secondary(secondary);
    if (bus_status() == BUS_OK) bus_receive_byte();
    d.machine.bus().run_until(d.machine.now() + 5'000'000'000);  // let the drive finish
    Outcome o{bus_status(), double(d.machine.now() - start) / 1e9,
              double(d.counting->busy_total() - busy_before) / 1e9};
    const status_guard keep;
    bus_untalk();
    return o;
}

Outcome motor_stopped_u1(Nanos io_ns) {
    ColdDesk d(io_ns, disk_with_file_on(19));
    uint8_t command = 15, buffer = 5;
    file_open(15, 8, &command, "");
    file_open(5, 8, &buffer, "#");
    const char* first = "U1 5 0 1 0";  // head to track 1, motor on
    file_write(15, reinterpret_cast<const uint8_t*>(first), uint16_t(std::strlen(first)));
    first_byte(d, 0x65, d.machine.now(), 0);
    d.machine.advance(5'000'000'000);  // the motor stops
    const Nanos start = d.machine.now();
    const Nanos busy = d.counting->busy_total();
    const char* cold = "U1 5 0 18 0";
    file_write(15, reinterpret_cast<const uint8_t*>(cold), uint16_t(std::strlen(cold)));
    return first_byte(d, 0x65, start, busy);
}

Outcome first_open(Nanos io_ns, int track) {
    ColdDesk d(io_ns, disk_with_file_on(track));
    const Nanos start = d.machine.now();
    uint8_t secondary = 2;
    bus_open_channel(8, &secondary, "F");
    return first_byte(d, 0x62, start, 0);
}

// The driver's wait for a drive that holds DATA for ever (lost after "U").
double driver_bound(Nanos io_ns) {
    ColdDesk d(io_ns, disk_with_file_on(19));
    send_drive_command(8, "U");
    const Nanos start = d.machine.now();
    bus_talk(8);
    const double s = double(d.machine.now() - start) / 1e9;
    bus_set_status(0);
    return s;
}

}  // namespace

int main() {
    std::printf("cold drive at the slow setting: first byte after the command\n");
    for (Nanos io_ns : {500, 1000, 2000}) {
        const double bound = driver_bound(io_ns);
        std::printf("%4llu ns a port access: the driver waits up to %.3f s\n",
                    (unsigned long long)io_ns, bound);
        struct Row {
            const char* what;
            Outcome o;
        };
        const Row rows[] = {
            {"U1, motor stopped, head 17 tracks away", motor_stopped_u1(io_ns)},
            {"first OPEN after power-on, file on track 19", first_open(io_ns, 19)},
            {"first OPEN after power-on, file on track 1", first_open(io_ns, 1)},
            {"first OPEN after power-on, file on track 35", first_open(io_ns, 35)},
        };
        for (const Row& r : rows) {
            std::printf("  %-45s drive %.3f s, status %2d, margin %.2f\n", r.what, r.o.drive,
                        r.o.status, bound / r.o.drive);
        }
    }
}
