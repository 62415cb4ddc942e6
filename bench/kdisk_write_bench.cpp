// kdisk's write and format on the demo disk at the drive's typical timing,
// in virtual time. write as the command runs it (warning, checks, every
// sector, the read-back compare), split into the drive's disk jobs and the
// rest (bus, commands, the PC's waits); then its two phases through the
// standard sector sink alone: 683 sectors written (U2: write and verify),
// and 683 read back (U1). format TEST,AB as the command runs it: the format
// job against the waits for its answer.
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

void whole_command(const std::string& image) {
    bench::Desk desk(sim::make_demo_disk());
    const sim::Nanos busy_before = desk.drive_busy();
    bench::Stopwatch watch(desk.machine());
    const int status = run_kdisk({"-q", "1", "write", "--yes", image});
    watch.stop();
    print_split(("kdisk write, the demo disk onto the demo disk (exit status " +
                 std::to_string(status) + ")")
                    .c_str(),
                watch, desk.drive_busy() - busy_before);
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
    whole_command(path.string());
    phases(image);
    format_command();
    std::filesystem::remove(path);
    return 0;
}
