// kdisk's fast read of the demo disk on the simulated desk: the drive code
// uploaded and checked, every sector of 35 tracks read through it, the
// drive code stopped. Prints the virtual time split (upload, waiting for
// the drive's jobs with their seeks, the exchanges' edges, frames asked
// for again), host time and the speed against real time, and whether the
// sectors equal the disk.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "drive/disk/demo_disk.h"
#include "kdisk/fast/fast_read.h"
#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/upload.h"

namespace {

constexpr double ticks_per_second = 1'193'182.0;

double seconds(const sim::Machine& m, sim::Nanos from) {
    return double(m.now() - from) / 1e9;
}

}  // namespace

int main() {
    const sim::D64Image disk = sim::make_demo_disk();
    bench::Desk desk(disk);
    sim::Machine& m = desk.machine();
    if (bus_init(1, 1) != 0x37A) return 1;

    // Sectors are asked for `step` apart on each track (STEP=n to try
    // another): while a frame is sent the drive's interrupt waits, so the
    // next sector worth asking for lies well past the last one. Measured on
    // the demo disk: 1 153 s, 6 135 s, 12 151 s, 14 110 s, 15 115 s, 16 122 s.
    const int step = std::getenv("STEP") ? std::atoi(std::getenv("STEP")) : 14;
    std::vector<fr_sector> list;
    for (int t = 1; t <= 35; t++) {
        const int n = sim::D64Image::sectors_in_track(t);
        std::vector<bool> used(std::size_t(n), false);
        int s = 0;
        for (int i = 0; i < n; i++) {
            while (used[std::size_t(s)]) s = (s + 1) % n;
            used[std::size_t(s)] = true;
            list.push_back({uint8_t(t), uint8_t(s)});
            s = (s + step) % n;
        }
    }
    std::vector<std::uint8_t> data(list.size() * 256), codes(list.size(), FR_PENDING);
    uint16_t resends = 0;

    bench::Stopwatch watch(m);
    sim::Nanos at = m.now();
    send_drive_command(8, "I0");
    const double init = seconds(m, at);
    at = m.now();
    const int16_t uploaded = fast_upload(8);
    const double upload = seconds(m, at);
    at = m.now();
    fast_start(8);
    ft_begin();
    const int16_t ready = ft_wait_ready();
    const double start = seconds(m, at);
    at = m.now();
    const int16_t read =
        fast_read_sectors(list.data(), uint16_t(list.size()), data.data(), codes.data(), &resends);
    const double reading = seconds(m, at);
    const ft_counters count = ft_count;
    at = m.now();
    ft_stop();
    ft_end();
    const double stop = seconds(m, at);
    watch.stop();

    int wrong = 0;
    for (std::size_t i = 0; i < list.size(); i++) {
        const auto want = disk.sector(list[i].track, list[i].sector);
        if (codes[i]) wrong++;
        for (int b = 0; b < 256; b++) {
            if (data[i * 256 + b] != want[std::size_t(b)]) {
                wrong++;
                break;
            }
        }
    }
    const double busy = count.busy_ticks / ticks_per_second;
    std::printf("fast read, demo disk, %zu sectors %d apart (upload %d, ready %d, read %d)\n",
                list.size(), step, uploaded, ready, read);
    std::printf("  I0:                   %8.3f s\n", init);
    std::printf("  upload and check:     %8.3f s\n", upload);
    std::printf("  M-E to ready:         %8.3f s\n", start);
    std::printf("  sectors:              %8.3f s\n", reading);
    std::printf("    waiting for jobs:   %8.3f s (seeks included)\n", busy);
    std::printf("    exchanges' edges:   %8.3f s (%u exchanges, %u edges)\n", reading - busy,
                unsigned(count.exchanges), unsigned(count.edges));
    std::printf("    frames sent again:  %u\n", unsigned(resends));
    std::printf("  stop:                 %8.3f s\n", stop);
    std::printf("  sectors not equal to the disk or not read: %d\n", wrong);
    bench::print_times(watch);
    return wrong == 0 && read == FR_OK ? 0 : 1;
}
