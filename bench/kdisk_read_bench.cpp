// kdisk's rescue read on the simulated drive at typical timing: a good disk
// (the demo disk) and a damaged one (the demo disk with ten sectors the
// drive can never read, of each read error, and ten weak ones that read on
// a retry). For each, the read as the command runs it, fast (kdisk's drive
// code, the default) and with --standard (virtual and host time, speed
// against real time, bytes a second), then the standard read's steps one
// by one with the virtual time split into preparing the drive, the first
// pass and the retry passes, each into the drive's disk jobs and the bus.
// Last, what one bad sector costs the standard read, by its error, against
// a good one. (bench/fast_read_bench splits the fast transfer's time.)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "drive/disk/demo_disk.h"
#include "frontend/disk_read.h"
#include "kdisk/read_command.h"
#include "kdisk/read_image.h"
#include "kdisk/read_progress.h"
#include "kdisk/read_sectors.h"
#include "kdisk/sector_source.h"
#include "platform/console/terminal.h"
#include "testkit/read_options.h"

namespace {

struct Hard {
    int track, sector;
    std::uint8_t code;
};
const Hard hard[] = {{3, 5, 0x02},   {5, 1, 0x03},  {7, 9, 0x03},  {9, 14, 0x04},  {12, 0, 0x04},
                     {16, 20, 0x05}, {21, 3, 0x05}, {26, 7, 0x09}, {30, 17, 0x09}, {34, 2, 0x0B}};
const sim::WeakSector weak[] = {{1, 4, 1, false},   {2, 20, 2, false}, {6, 6, 1, false},
                                {10, 10, 2, false}, {17, 0, 1, false}, {19, 7, 2, false},
                                {24, 18, 1, false}, {28, 3, 2, false}, {31, 9, 1, false},
                                {35, 16, 2, false}};

kdisk_options bench_options() {
    kdisk_options o = test::plain_read_options();
    o.quiet = true;
    return o;
}

sim::D64Image disk(bool damaged) {
    sim::D64Image image = sim::make_demo_disk();
    if (damaged)
        for (const Hard& h : hard) image.set_error_byte(h.track, h.sector, h.code);
    return image;
}

void make_weak(bench::Desk& desk, bool damaged) {
    if (!damaged) return;
    for (const sim::WeakSector& w : weak) desk.dos().add_weak_sector(w);
}

void print_part(const char* what, sim::Nanos ns, sim::Nanos total) {
    std::printf("  %-32s %9.3f s  %5.1f %%\n", what, double(ns) / 1e9,
                100.0 * double(ns) / double(total));
}

void whole_read(bool damaged, bool standard, const std::filesystem::path& dir) {
    bench::Desk desk(disk(damaged));
    make_weak(desk, damaged);
    bus_init(1, 1);
    const std::string image = (dir / "image.d64").string();
    kdisk_options options = bench_options();
    options.standard = standard;
    bench::Stopwatch watch(desk.machine());
    const int status = kdisk_read(options, image.c_str());
    watch.stop();
    std::printf("kdisk read%s, %s, typical drive timing\n", standard ? " --standard" : " (fast)",
                damaged ? "damaged disk (10 bad, 10 weak sectors)" : "good disk (demo)");
    std::printf("  exit status:  %d\n", status);
    bench::print_times(watch);
    std::printf("  bytes/s:      %.0f (virtual)\n", 683.0 * 256.0 / watch.virtual_seconds());
}

// The command's steps one by one, the drive's job time apart.
void step_by_step(bool damaged) {
    bench::Desk desk(disk(damaged));
    make_weak(desk, damaged);
    sim::Machine& m = desk.machine();
    bus_init(1, 1);
    image_start(35);
    kdisk_options options = bench_options();
    bus_stop_waits_when_asked(true);

    sim::Nanos t = m.now(), busy = desk.drive_busy();
    char why[81];
    source_open(8, false, why, sizeof why);
    const sim::Nanos setup = m.now() - t, setup_job = desk.drive_busy() - busy;

    bus_wait_for_jobs(true);
    progress_start(options);
    fetched_sector last{};
    t = m.now();
    busy = desk.drive_busy();
    kdisk_options once = options;
    once.retries = 0;
    read_all_sectors(once, &last);
    const sim::Nanos first = m.now() - t, first_job = desk.drive_busy() - busy;
    const int bad_after_first = image_count(SECTOR_BAD);

    // The retry passes, as read_all_sectors runs them after its first.
    t = m.now();
    busy = desk.drive_busy();
    for (int pass = 1; pass <= options.retries && image_count(SECTOR_BAD) > 0; pass++) {
        for (int16_t track = 1; track <= 35; track++) {
            bool wanted[21] = {};
            bool any = false;
            for (int16_t s = 0; s < sectors_on_track(track); s++) {
                wanted[s] = rescue_image->outcome[image_index(track, s)] == SECTOR_BAD;
                any = any || wanted[s];
            }
            if (!any) continue;
            source_want(track, wanted);
            fetched_sector got{};
            while (source_next(&got) == FETCH_SECTOR) {
                if (got.code == 0)
                    rescue_image->outcome[image_index(got.track, got.sector)] = SECTOR_GOOD;
            }
        }
    }
    const sim::Nanos retries = m.now() - t, retries_job = desk.drive_busy() - busy;

    t = m.now();
    source_close();
    const sim::Nanos close = m.now() - t;
    bus_wait_for_jobs(false);
    bus_stop_waits_when_asked(false);
    const sim::Nanos total = setup + first + retries + close;
    std::printf("the same read step by step (%d bad after the first pass, %d after the retries)\n",
                bad_after_first, image_count(SECTOR_BAD));
    print_part("prepare: I, opens, buffer number", setup, total);
    print_part("  of it the drive's jobs", setup_job, total);
    print_part("first pass, 683 sectors", first, total);
    print_part("  of it the drive's jobs", first_job, total);
    print_part("  of it the bus", first - first_job, total);
    print_part("retry passes", retries, total);
    print_part("  of it the drive's jobs", retries_job, total);
    print_part("closes", close, total);
    std::printf("  %-32s %9.3f s\n", "total", double(total) / 1e9);
    image_free();
}

// One try at 1/10 when it has this error byte, against 1/11 beside it.
void bad_sector_cost() {
    std::printf("what one try at a sector costs (track 1, after reading the sector before)\n");
    struct Kind {
        std::uint8_t code;
        const char* what;
    };
    for (const Kind k :
         {Kind{0x01, "good"}, Kind{0x02, "20 header not found"}, Kind{0x03, "21 no sync"},
          Kind{0x04, "22 no data block"}, Kind{0x05, "23 data checksum"},
          Kind{0x09, "27 header checksum"}, Kind{0x0B, "29 disk ID mismatch"}}) {
        sim::D64Image image = sim::make_demo_disk();
        image.set_error_byte(1, 10, k.code);
        bench::Desk desk(image);
        bus_init(1, 1);
        char why[81];
        source_open(8, false, why, sizeof why);
        bus_wait_for_jobs(true);
        bool wanted[21] = {};
        wanted[9] = wanted[10] = true;
        source_want(1, wanted);
        fetched_sector got{};
        source_next(&got);  // 1/9: the head on the track, the motor running
        const sim::Nanos t = desk.machine().now();
        source_next(&got);
        const sim::Nanos one = desk.machine().now() - t;
        if (k.code == 0x01) {
            std::printf("  %-22s %8.3f s\n", k.what, double(one) / 1e9);
        } else {
            std::printf("  %-22s %8.3f s a try, %8.3f s with --retries 2 (the drive said %d)\n",
                        k.what, double(one) / 1e9, 3 * double(one) / 1e9, got.code);
        }
        source_close();
        bus_wait_for_jobs(false);
    }
}

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrel_kdisk_read";
    std::filesystem::create_directories(dir);
    host::replace_program_console(open("/dev/null", O_RDONLY), open("/dev/null", O_WRONLY));
    for (bool damaged : {false, true}) {
        whole_read(damaged, false, dir);
        whole_read(damaged, true, dir);
        step_by_step(damaged);
    }
    bad_sector_cost();
    host::close_program_console();
    std::filesystem::remove_all(dir);
    return 0;
}
