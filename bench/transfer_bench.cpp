// A long file from the simulated drive to the bus driver, byte by byte the
// way the program reads the first file: open by name, TALK, receive until
// end-or-identify, UNTALK, close. Prints the virtual transfer rate and how
// much faster than real time the simulation runs it.
#include <cstdio>
#include <vector>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "drive/disk/d64_writer.h"

namespace {

constexpr int file_blocks = 150;
// A data block carries 254 bytes after its link to the next one.
constexpr std::size_t file_size = file_blocks * 254;

std::vector<std::uint8_t> file_contents() {
    std::vector<std::uint8_t> data(file_size);
    // Not periodic in 254 or 256, so a lost or repeated byte shows.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 131 + i / 251);
    return data;
}

}  // namespace

int main() {
    const std::vector<std::uint8_t> contents = file_contents();
    sim::D64Writer writer("TRANSFER BENCH", "TB");
    if (!writer.add_file("LONG FILE", sim::file_prg, contents)) {
        std::printf("the file does not fit on the disk\n");
        return 1;
    }
    bench::Desk desk(writer.image());
    sim::Machine& machine = desk.machine();
    bus_init(1, 1);

    std::vector<std::uint8_t> received;
    received.reserve(contents.size());
    bench::Stopwatch watch(machine);
    uint8_t secondary = 2;
    file_open(2, 8, &secondary, "LONG FILE");
    const int open_status = bus_status();
    uint8_t device = 0, data_byte = 0;
    file_lookup(2, &device, &data_byte);
    bus_talk(device);
    bus_talk_secondary(data_byte);
    while (bus_status() == BUS_OK) {
        const uint8_t b = bus_receive_byte();
        if (bus_status() == BUS_OK || bus_status() == BUS_EOI) received.push_back(b);
        if (bus_status() != BUS_OK) break;
    }
    const int end_status = bus_status();
    bus_untalk();
    file_close(2);
    watch.stop();
    machine.bus().run_until(machine.now());

    std::printf("transfer: one %d-block file, received byte by byte\n", file_blocks);
    std::printf("  open status: %d, last receive status: %d (%s)\n", open_status, end_status,
                end_status == BUS_EOI ? "end-or-identify" : "NOT end-or-identify");
    std::printf("  bytes received: %zu of %zu\n", received.size(), contents.size());
    const bool same = received == contents;
    std::printf("  bytes equal the file: %s\n", same ? "yes" : "NO");
    std::printf("  drive busy with disk jobs: %.3f s\n", double(desk.drive_busy()) / 1e9);
    std::printf("  virtual rate: %.0f bytes/s\n",
                double(received.size()) / watch.virtual_seconds());
    bench::print_times(watch);
    return same ? 0 : 1;
}
