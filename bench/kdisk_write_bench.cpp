// kdisk's write and format on the demo disk at the drive's typical timing,
// in virtual time. write as the command runs it (warning, checks, every
// sector, the read-back compare), through the drive code and with
// --standard, split into the drive's disk jobs and the rest (bus, commands,
// the PC's waits); then the drive code's session in its steps (upload,
// each sector's block and job, the read-back) with the transfer's own
// split, and the standard sector sink's two phases: 683 sectors written
// (U2: write and verify), and 683 read back (U1). format TEST,AB as the
// command runs it: the format job against the waits for its answer.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "drive/disk/demo_disk.h"
#include "kdisk/fast/fast_read.h"
#include "kdisk/fast/fast_session.h"
#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/upload.h"
#include "kdisk/kdisk.h"
#include "kdisk/sector_sink.h"
#include "platform/console/terminal.h"

namespace {

void silence_console() {
    host::replace_program_console(open("/dev/null", O_RDONLY), open("/dev/null", O_WRONLY));
}

int run_kdisk(std::vector<std::string> args) {
    args.insert(args.begin(), "kdisk");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    port_state = PORT_UNTESTED;
    return kdisk_main(int(args.size()), argv.data());
}

void print_split(const char* what, const bench::Stopwatch& watch, sim::Nanos busy) {
    const double total = watch.virtual_seconds();
    const double jobs = double(busy) / 1e9;
    std::printf("%s\n", what);
    bench::print_times(watch);
    std::printf("  disk jobs:    %.3f s (%.0f %%)\n", jobs, total > 0 ? 100 * jobs / total : 0);
    std::printf("  the rest:     %.3f s (bus, commands, waits)\n", total - jobs);
}

void whole_command(const std::string& image, bool standard) {
    bench::Desk desk(sim::make_demo_disk());
    const sim::Nanos busy_before = desk.drive_busy();
    bench::Stopwatch watch(desk.machine());
    std::vector<std::string> args = {"-q", "1", "write", "--yes", image};
    if (standard) args.insert(args.begin(), "--standard");
    const int status = run_kdisk(args);
    watch.stop();
    const std::string what = "kdisk write" + std::string(standard ? " --standard" : "") +
                             ", the demo disk onto the demo disk (exit status " +
                             std::to_string(status) + ")";
    if (standard) {
        print_split(what.c_str(), watch, desk.drive_busy() - busy_before);
        return;
    }
    // The drive code's jobs run on the drive's board, not as the DOS's: their
    // split is the steps' below.
    std::printf("%s\n", what.c_str());
    bench::print_times(watch);
}

int sectors_on(int t) {
    return t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17;
}

double ticks_s(std::uint32_t ticks) {
    return double(ticks) / 1193182.0;
}

// The drive code's session as the fast sink runs it: upload; the sectors
// in the order write takes them (the sink's stride by zone), each a block
// and a write job; the read-back, a track's list at a time through jobs.
void fast_phases(const std::vector<std::uint8_t>& image) {
    bench::Desk desk(sim::make_demo_disk());
    bus_init(1, 1);
    const bool raw_was = fr_raw_read;
    fr_raw_read = false;
    fu_write_part = true;
    fs_stats stats{};
    bench::Stopwatch uploading(desk.machine());
    const int16_t begun = fs_begin(8, &stats);
    uploading.stop();
    int failures = 0;
    const ft_counters at_start = ft_count;
    bench::Stopwatch writing(desk.machine());
    for (int t = 1; t <= 35 && begun == FS_OK; t++) {
        const int n = sectors_on(t);
        const int stride = fast_sector_sink.stride[(t >= 18) + (t >= 25) + (t >= 31)];
        std::vector<bool> done(std::size_t(n), false);
        int s = 0;
        for (int k = 0; k < n; k++) {
            if (k) s = (s + stride) % n;
            while (done[std::size_t(s)]) s = (s + 1) % n;
            done[std::size_t(s)] = true;
            std::size_t at = 0;
            for (int x = 1; x < t; x++) at += std::size_t(sectors_on(x)) * 256;
            uint8_t result = 0;
            if (fs_write(uint8_t(t), uint8_t(s), image.data() + at + std::size_t(s) * 256, &result,
                         &stats) != FS_OK ||
                result != 0x01)
                failures++;
        }
    }
    writing.stop();
    const ft_counters after_writing = ft_count;
    const uint16_t write_resends = stats.resends;
    // The read-back as the sink does it for a whole disk: the drive code
    // started again with the raw read's parts.
    bench::Stopwatch swapping(desk.machine());
    if (!fs_end()) failures++;
    fu_write_part = false;
    fr_raw_read = raw_was;
    if (fs_begin(8, &stats) != FS_OK) failures++;
    swapping.stop();
    bench::Stopwatch reading(desk.machine());
    std::vector<std::uint8_t> data(21 * 256), codes(21);
    uint16_t taken = 0;
    for (int t = 1; t <= 35 && begun == FS_OK; t++) {
        std::vector<fr_sector> list;
        for (int s = 0; s < sectors_on(t); s++) list.push_back({uint8_t(t), uint8_t(s)});
        std::fill(codes.begin(), codes.end(), FR_PENDING);
        if (fs_read(list.data(), uint16_t(list.size()), data.data(), codes.data(), &stats) != FS_OK)
            failures++;
        taken = uint16_t(taken + fr_raw_count.taken);
    }
    reading.stop();
    const ft_counters after_reading = ft_count;  // counted from the second start
    bench::Stopwatch stopping(desk.machine());
    if (!fs_end()) failures++;
    stopping.stop();

    const double jobs = ticks_s(after_writing.busy_ticks - at_start.busy_ticks);
    const double seeks = ticks_s(after_writing.seek_busy_ticks - at_start.seek_busy_ticks);
    std::printf("the drive code's write of the demo disk, in its steps\n");
    std::printf("  I0, upload and check, M-E: %8.3f s\n", uploading.virtual_seconds());
    std::printf("  683 sectors written:       %8.3f s (%.0f ms a sector)\n",
                writing.virtual_seconds(), writing.virtual_seconds() / 683 * 1000);
    std::printf(
        "    jobs and waits:          %8.3f s (write, the firmware's verify a "
        "revolution on, the next sector's turn)\n",
        jobs);
    std::printf("      of it a new track's first sector, its seek included: %.3f s\n", seeks);
    std::printf("    blocks and exchanges:    %8.3f s (%u exchanges, %u edges)\n",
                writing.virtual_seconds() - jobs,
                unsigned(after_writing.exchanges - at_start.exchanges),
                unsigned(after_writing.edges - at_start.edges));
    std::printf("    sent again:              %u (their checks failed)\n", unsigned(write_resends));
    std::printf("  stop, I0, the read's parts: %7.3f s\n", swapping.virtual_seconds());
    std::printf("  read back (raw):           %8.3f s (%u taken raw; the drive busy %.3f s)\n",
                reading.virtual_seconds(), unsigned(taken), ticks_s(after_reading.busy_ticks));
    std::printf("  stop:                      %8.3f s\n", stopping.virtual_seconds());
    std::printf("  drive code restarts %u, failures %d\n", unsigned(stats.restarts), failures);
}

void phases(const std::vector<std::uint8_t>& image) {
    bench::Desk desk(sim::make_demo_disk());
    bus_init(1, 1);
    const sector_sink& sink = standard_sector_sink;
    sink.begin(8);
    int failures = 0;
    drive_message message;
    sim::Nanos busy = desk.drive_busy();
    bench::Stopwatch writing(desk.machine());
    std::size_t at = 0;
    const int sectors[] = {21, 19, 18, 17};
    auto per_track = [&](int t) { return sectors[t <= 17 ? 0 : t <= 24 ? 1 : t <= 30 ? 2 : 3]; };
    for (int t = 1; t <= 35; t++)
        for (int s = 0; s < per_track(t); s++, at += 256)
            if (!sink.write(8, int16_t(t), int16_t(s), image.data() + at, &message)) failures++;
    writing.stop();
    print_split("683 sectors written (U2, each written and verified)", writing,
                desk.drive_busy() - busy);
    busy = desk.drive_busy();
    std::uint8_t back[256];
    bench::Stopwatch reading(desk.machine());
    for (int t = 1; t <= 35; t++)
        for (int s = 0; s < per_track(t); s++)
            if (!sink.read(8, int16_t(t), int16_t(s), back, &message)) failures++;
    reading.stop();
    print_split("683 sectors read back (U1)", reading, desk.drive_busy() - busy);
    sink.end(8);
    std::printf("  sectors that failed: %i\n", failures);
}

void format_command() {
    bench::Desk desk(sim::make_demo_disk());
    const sim::Nanos busy_before = desk.drive_busy();
    bench::Stopwatch watch(desk.machine());
    const int status = run_kdisk({"-q", "1", "format", "TEST,AB"});
    watch.stop();
    print_split(("kdisk format TEST,AB (exit status " + std::to_string(status) + ")").c_str(),
                watch, desk.drive_busy() - busy_before);
    bench::Desk quick(sim::make_demo_disk());
    bench::Stopwatch quick_watch(quick.machine());
    const int quick_status = run_kdisk({"-q", "1", "format", "--quick", "NEW"});
    quick_watch.stop();
    print_split(
        ("kdisk format --quick NEW (exit status " + std::to_string(quick_status) + ")").c_str(),
        quick_watch, quick.drive_busy());
}

}  // namespace

int main() {
    silence_console();
    const std::vector<std::uint8_t> image = sim::make_demo_disk().file_bytes();
    const auto path = std::filesystem::temp_directory_path() / "kdisk_write_bench.d64";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
    whole_command(path.string(), false);
    whole_command(path.string(), true);
    fast_phases(image);
    phases(image);
    format_command();
    std::filesystem::remove(path);
    return 0;
}
