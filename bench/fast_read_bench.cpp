// kdisk's fast read on the simulated desk: the drive code uploaded and
// checked, every sector of the disk read through it, the drive code
// stopped. For the demo disk, a full disk made by cc1541 (when it is
// installed) and a 40-track disk: the virtual time split (I0, the loader's
// upload, the parts through it; waiting for the drive's jobs, the waits for
// a new track's first sector with its seek among them, the exchanges'
// edges, frames sent again),
// host time and the speed against real time, and whether the sectors
// equal the disk.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "drive/disk/d64_image.h"
#include "drive/disk/demo_disk.h"
#include "drivecode/fastread_code.h"
#include "kdisk/fast/fast_read.h"
#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/upload.h"

namespace {

constexpr double ticks_per_second = 1'193'182.0;

double seconds(const sim::Machine& m, sim::Nanos from) {
    return double(m.now() - from) / 1e9;
}

// Every sector of the disk in track order (the fast read picks its own
// order).
std::vector<fr_sector> sector_list(int tracks) {
    std::vector<fr_sector> list;
    for (int t = 1; t <= tracks; t++) {
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); s++)
            list.push_back({uint8_t(t), uint8_t(s)});
    }
    return list;
}

bool read_disk(const char* name, const sim::D64Image& disk) {
    bench::Desk desk(disk);
    sim::Machine& m = desk.machine();
    if (bus_init(1, 1) != 0x37A) return false;
    const std::vector<fr_sector> list = sector_list(disk.tracks());
    std::vector<std::uint8_t> data(list.size() * 256), codes(list.size(), FR_PENDING);
    uint16_t resends = 0;

    bench::Stopwatch watch(m);
    sim::Nanos at = m.now();
    send_drive_command(8, "I0");
    const double initialize = seconds(m, at);
    at = m.now();
    const int16_t uploaded = fast_upload(8);
    const double loader = seconds(m, at);
    at = m.now();
    const int16_t started = fast_start(8);
    ft_begin();
    const int16_t ready = started == FU_OK ? ft_wait_ready() : started;
    const double load = seconds(m, at);
    const double upload = initialize + loader + load;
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
    const double seek = count.seek_busy_ticks / ticks_per_second;
    std::printf("fast read, %s, %zu sectors (upload %d, ready %d, read %d)\n", name, list.size(),
                uploaded, ready, read);
    std::printf("  I0, upload and check, M-E: %8.3f s\n", upload);
    std::printf("    I0:                      %8.3f s\n", initialize);
    std::printf("    loader (%3zu bytes, M-W, M-R): %.3f s\n", sizeof fastread_loader_code, loader);
    std::printf("    M-E, parts through it:   %8.3f s\n", load);
    std::printf("  sectors:                   %8.3f s\n", reading);
    std::printf("    waiting for jobs:        %8.3f s\n", busy);
    std::printf("      of it a new track's first sector, its seek included: %.3f s\n", seek);
    std::printf("    exchanges' edges:        %8.3f s (%u exchanges, %u edges)\n", reading - busy,
                unsigned(count.exchanges), unsigned(count.edges));
    std::printf("    frames sent again:       %u (their sums failed)\n", unsigned(resends));
    std::printf("    raw: %u taken clean, %u not clean, %u not found, %u frames failed their sum\n",
                unsigned(fr_raw_count.taken), unsigned(fr_raw_count.not_clean),
                unsigned(fr_raw_count.missed), unsigned(fr_raw_count.bad_frames));
    std::printf("  stop:                      %8.3f s\n", stop);
    std::printf("  sectors not equal to the disk or not read: %d\n", wrong);
    bench::print_times(watch);
    return wrong == 0 && read == FR_OK;
}

// A disk cc1541 has filled with one file (664 blocks), or none without it.
std::optional<sim::D64Image> full_cc1541_disk() {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("fast_read_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::uint8_t> bytes(664 * 254);
    for (std::size_t i = 0; i < bytes.size(); i++) bytes[i] = std::uint8_t(i * 31 + 7);
    if (FILE* f = std::fopen((dir / "big.bin").c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const std::string cmd =
        "cd '" + dir.string() + "' && cc1541 -q -f big -w big.bin full.d64 >/dev/null 2>&1";
    std::optional<sim::D64Image> disk;
    if (std::system(cmd.c_str()) == 0) {
        sim::D64Result r = sim::D64Image::load(dir / "full.d64");
        if (r) disk = std::move(*r.image);
    }
    fs::remove_all(dir);
    return disk;
}

// The demo disk's 35 tracks and five more of patterned bytes.
sim::D64Image forty_track_disk() {
    sim::D64Image disk(40);
    const sim::D64Image demo = sim::make_demo_disk();
    for (int t = 1; t <= 40; t++) {
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); s++) {
            auto bytes = disk.sector(t, s);
            for (std::size_t i = 0; i < bytes.size(); i++)
                bytes[i] = t <= 35 ? demo.sector(t, s)[i] : std::uint8_t(t * 7 + s * 13 + i * 5);
        }
    }
    return disk;
}

}  // namespace

int main() {
    // The raw read first, the job queue for what it did not get clean.
    fr_raw_read = true;
    bool ok = read_disk("demo disk", sim::make_demo_disk());
    if (std::optional<sim::D64Image> full = full_cc1541_disk()) {
        ok = read_disk("full cc1541 disk", *full) && ok;
    } else {
        std::printf("fast read, full cc1541 disk: cc1541 is not installed\n");
    }
    ok = read_disk("40-track disk", forty_track_disk()) && ok;
    // The job queue alone, as before the raw read.
    fr_raw_read = false;
    ok = read_disk("demo disk, job queue only", sim::make_demo_disk()) && ok;
    return ok ? 0 : 1;
}
