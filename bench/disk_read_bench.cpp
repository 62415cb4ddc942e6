// The whole disk read the way the program makes "testdisk.d64": the command
// channel opened as logical file 15, "I", a buffer opened as logical file 5
// with "#", then for every sector a U1 into that buffer and its 256 bytes
// read over the bus. Prints the virtual time split into the drive's disk
// jobs and the bus, and how much faster than real time the simulation runs.
#include <cstdio>
#include <cstring>
#include <span>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "drive/disk/d64_writer.h"

namespace {

constexpr uint8_t device = 8;
constexpr uint8_t command_file = 15;
constexpr uint8_t buffer_file = 5;

// A few files, and every sector the BAM leaves free filled with bytes that
// depend on where they are, so a sector read from the wrong place or a
// shifted byte shows as a mismatch (a blank sector would hide both).
sim::D64Image bench_disk() {
    sim::D64Writer disk("DISK READ BENCH", "DR");
    std::vector<std::uint8_t> program(60 * 254);
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = std::uint8_t(i * 29 + 3);
    disk.add_file("PROGRAM", sim::file_prg, program);
    disk.add_file("NOTES", sim::file_seq, std::vector<std::uint8_t>(300, 'N'));
    for (int t = 1; t <= 35; ++t) {
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s) {
            if (t == 18 || !disk.is_free(t, s)) continue;
            auto bytes = disk.image().sector(t, s);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = std::uint8_t(t * 7 + s * 13 + i * 5);
        }
    }
    return disk.image();
}

struct Tally {
    int sectors = 0;
    int mismatches = 0;
    int bus_failures = 0;  // a step that ended with a failing status
    int first_failure = BUS_OK;
};

void note_status(Tally& tally) {
    if (!bus_failed(bus_status())) return;
    if (tally.bus_failures++ == 0) tally.first_failure = bus_status();
}

// One sector into the drive's buffer with U1, then its 256 bytes over the bus.
void read_sector(int track, int sector, uint8_t data_byte,
                 std::span<const std::uint8_t, sim::sector_size> expected, Tally& tally) {
    char command[48];  // room for any int, so the compiler can see nothing is cut
    std::snprintf(command, sizeof command, "U1 %d 0 %d %d", buffer_file, track, sector);
    file_write(command_file, reinterpret_cast<const uint8_t*>(command),
               uint16_t(std::strlen(command)));
    note_status(tally);

    std::uint8_t got[sim::sector_size];
    std::memset(got, 0, sizeof got);
    bus_talk(device);
    bus_talk_secondary(data_byte);
    for (std::size_t i = 0; i < sim::sector_size && bus_status() == BUS_OK; ++i)
        got[i] = bus_receive_byte();
    note_status(tally);
    bus_untalk();
    ++tally.sectors;
    if (std::memcmp(got, expected.data(), sizeof got) != 0) ++tally.mismatches;
}

}  // namespace

int main() {
    bench::Desk desk(bench_disk());
    sim::Machine& machine = desk.machine();
    bus_init(1, 1);
    const sim::D64Image& image = desk.dos().image();

    Tally tally;
    const sim::Nanos busy_before = desk.drive_busy();
    bench::Stopwatch watch(machine);
    uint8_t secondary = 15;
    file_open(command_file, device, &secondary, "");
    note_status(tally);
    send_drive_command(device, "I");
    note_status(tally);
    secondary = 5;
    file_open(buffer_file, device, &secondary, "#");
    note_status(tally);
    uint8_t buffer_device = 0, data_byte = 0;
    file_lookup(buffer_file, &buffer_device, &data_byte);

    for (int t = 1; t <= image.tracks(); ++t) {
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s)
            read_sector(t, s, data_byte, image.sector(t, s), tally);
    }
    file_close(buffer_file);
    file_close(command_file);
    watch.stop();
    machine.bus().run_until(machine.now());

    const double job_s = double(desk.drive_busy() - busy_before) / 1e9;
    std::printf("disk read: %d sectors with U1 through logical files 15 and 5\n", tally.sectors);
    std::printf("  sectors matching the image: %d, mismatches: %d\n",
                tally.sectors - tally.mismatches, tally.mismatches);
    std::printf("  failed bus steps: %d (first status %d)\n", tally.bus_failures,
                tally.first_failure);
    std::printf("  job time (drive busy): %.3f s\n", job_s);
    std::printf("  bus time (the rest):   %.3f s\n", watch.virtual_seconds() - job_s);
    std::printf("  per sector:            %.2f ms\n",
                watch.virtual_seconds() * 1e3 / tally.sectors);
    bench::print_times(watch);
    return tally.mismatches == 0 && tally.bus_failures == 0 ? 0 : 1;
}
