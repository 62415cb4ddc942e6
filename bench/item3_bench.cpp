// Menu item (3), "read whole disk", on the demo disk at the drive's typical
// timing. First the item itself, as the menu runs it: virtual and host time,
// speed against real time and bytes per second. Then the same read step by
// step (the item's own block-read command and buffer read), with the
// virtual time split into sending the commands, the drive's disk jobs, the
// sector transfers, and the driver's own fixed delays and timer-window
// waits, which lie inside the first and the third: the time the program
// adds beyond what the protocol and the drive need.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "drive/disk/demo_disk.h"
#include "frontend/disk_read.h"
#include "frontend/menu_items.h"
#include "platform/console/terminal.h"

namespace {

constexpr uint8_t device = 8;
constexpr double image_bytes = 683.0 * 256.0;

// The program's screen goes nowhere: only virtual time is of interest.
void silence_console() {
    host::replace_program_console(open("/dev/null", O_RDONLY), open("/dev/null", O_WRONLY));
}

// Time the driver spends in waits of its own, read from the port accesses:
// a one-shot on timer channel 2 (control word, count, gate pulse) followed
// only by reads of its count is a fixed delay; one whose loop also reads
// the cable's lines is a bounded wait for the drive and is not counted. A
// run of reads of channel 0 is a wait for the timer-interrupt window.
struct OwnWaits {
    sim::Nanos fixed = 0;
    sim::Nanos window = 0;
};

void add_own_waits(const std::vector<sim::PortAccess>& log, std::uint16_t control, OwnWaits& w) {
    for (std::size_t i = 0; i < log.size(); i++) {
        const sim::PortAccess& a = log[i];
        if (a.write && a.port == 0x43 && (a.value == 0x92 || a.value == 0xA2)) {
            std::size_t j = i + 1;
            while (j < log.size() && !(log[j].port == 0x42 && !log[j].write)) j++;  // count, gate
            const std::size_t first_poll = j;
            bool lines_read = false;
            while (j < log.size() && !(log[j].write && log[j].port == 0x43)) {
                if (log[j].port == control) lines_read = true;
                if (log[j].port != 0x42 && log[j].port != control) break;
                j++;
            }
            if (!lines_read && first_poll < j) w.fixed += log[j - 1].at - a.at;
            i = j - 1;
        } else if (!a.write && a.port == 0x40) {
            std::size_t j = i;
            while (j + 1 < log.size() && !log[j + 1].write && log[j + 1].port == 0x40) j++;
            w.window += log[j].at - a.at;
            i = j;
        }
    }
}

struct Split {
    sim::Nanos setup = 0;     // initialise, the two opens, the two closes
    sim::Nanos command = 0;   // "U1 5 0 T S" on the command channel
    sim::Nanos job = 0;       // the drive busy with the disk
    sim::Nanos transfer = 0;  // TALK, 256 bytes, UNTALK, less the job time
    OwnWaits own;
    int sectors = 0;
    int failures = 0;
};

Split split_read() {
    bench::Desk desk(sim::make_demo_disk());
    sim::Machine& machine = desk.machine();
    bus_init(1, 1);
    uint8_t atn, clk, data;
    uint16_t control;
    bus_wiring(&atn, &clk, &data, &control);
    Split split;
    std::vector<sim::PortAccess> log;
    log.reserve(1 << 20);

    sim::Nanos t = machine.now();
    send_drive_command(device, "I");
    uint8_t secondary = 15;
    file_open(15, device, &secondary, "");
    secondary = 5;
    file_open(5, device, &secondary, "#");
    split.setup += machine.now() - t;

    block_node node;
    int16_t track = 1, sector = -1;
    while (next_sector(&track, &sector)) {
        machine.log_accesses(&log);
        char command[16];
        const uint16_t length = block_read_command(track, sector, command);
        // The drive takes the job on at the command's UNLISTEN, and the PC
        // waits it out inside the TALK that follows.
        const sim::Nanos busy = desk.drive_busy();
        t = machine.now();
        file_write(15, reinterpret_cast<const uint8_t*>(command), length);
        split.command += machine.now() - t;
        split.failures += bus_failed(bus_status());

        t = machine.now();
        read_buffer(5, &node);
        machine.bus().run_until(machine.now());
        const sim::Nanos job = desk.drive_busy() - busy;
        split.job += job;
        split.transfer += machine.now() - t - job;
        split.failures += bus_failed(bus_status());
        machine.log_accesses(nullptr);
        add_own_waits(log, control, split.own);
        log.clear();
        split.sectors++;
    }
    t = machine.now();
    file_close(5);
    file_close(15);
    split.setup += machine.now() - t;
    return split;
}

void print_part(const char* what, sim::Nanos ns, sim::Nanos total, int sectors) {
    std::printf("  %-34s %9.3f s  %5.1f %%  %7.2f ms/sector\n", what, double(ns) / 1e9,
                100.0 * double(ns) / double(total), double(ns) / 1e6 / sectors);
}

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrel_item3";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    silence_console();

    sim::Nanos item_virtual = 0;
    bool image_equal = false;
    {
        bench::Desk desk(sim::make_demo_disk());
        bus_init(1, 1);
        bench::Stopwatch watch(desk.machine());
        read_whole_disk(device);
        watch.stop();
        item_virtual = sim::Nanos(watch.virtual_seconds() * 1e9);
        std::FILE* f = std::fopen("testdisk.d64", "rb");
        std::vector<std::uint8_t> written(200000);
        written.resize(f ? std::fread(written.data(), 1, written.size(), f) : 0);
        if (f) std::fclose(f);
        image_equal = written == sim::demo_disk_bytes();
        std::printf("item (3), read whole disk, demo disk, typical drive timing\n");
        std::printf("  testdisk.d64 equals the disk: %s\n", image_equal ? "yes" : "NO");
        std::printf("  final status: %d\n", bus_status());
        bench::print_times(watch);
        std::printf("  goal:         >= 200x real time\n");
        std::printf("  bytes/s:      %.0f (virtual)\n", image_bytes / watch.virtual_seconds());
    }

    const Split s = split_read();
    const sim::Nanos total = s.setup + s.command + s.job + s.transfer;
    std::printf("the same read step by step (%d sectors, %d failed steps)\n", s.sectors,
                s.failures);
    print_part("initialise, opens and closes", s.setup, total, s.sectors);
    print_part("command sending (U1)", s.command, total, s.sectors);
    print_part("drive job time", s.job, total, s.sectors);
    print_part("sector transfer (TALK..UNTALK)", s.transfer, total, s.sectors);
    std::printf("  %-34s %9.3f s  (item itself: %.3f s)\n", "total", double(total) / 1e9,
                double(item_virtual) / 1e9);
    std::printf(" inside command sending and transfer, the driver's own waits:\n");
    print_part("fixed delays (delay_short/long)", s.own.fixed, total, s.sectors);
    print_part("timer-interrupt window waits", s.own.window, total, s.sectors);
    host::close_program_console();
    std::filesystem::remove_all(dir);
    return image_equal ? 0 : 1;
}
