// Code running in the simulated drive, uploaded with M-W and started with
// M-E through the bus driver, while the PC waits on the port as a PC does:
// how much faster than real time the simulation runs it. Three kinds of
// drive code, each the way fast drive code spends its time:
//   jobs      sectors of tracks 1-3 read through the job queue (interrupts
//             on: the job loop runs; the code polls its job),
//   raw read  the disk's GCR bytes read by the code itself (SEI, BYTE
//             READY on SO), two seconds of them,
//   transfer  bytes sent to the PC over DATA, one bit for every change of
//             CLK the PC makes, checked on arrival.
#include <cstdio>
#include <vector>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "drive/disk/demo_disk.h"
#include "testkit/asm6502.h"
#include "testkit/memory_commands.h"

namespace {

constexpr uint8_t device = 8;
constexpr uint16_t control = 0x37A;  // LPT1's control register, X1541 wiring
constexpr uint8_t init_high = 0x04;  // INIT (the drive's RESET) released
constexpr uint8_t pull_clk = 0x02, pull_data = 0x08;
constexpr uint8_t clk_low = 0x02, data_low = 0x08;  // as read

// The code's last act before it returns: CLK pulled, which the PC polls for.
void end_with_clk(test::Asm& a) {
    a.lda_imm(0x08).sta(0x1800).rts();
}

std::vector<uint8_t> job_reader() {
    test::Asm a(0x0500);
    a.lda_imm(1).sta(0x06).lda_imm(0xB0).sta(0x00);  // seek track 1
    a.label("seek").lda(0x00).bmi("seek");
    // Tracks 1-3, each sector once, 8 sectors apart: the nearest a read
    // after a read can take in the same revolution.
    a.lda_imm(1).sta(0x90);
    a.label("track").lda_imm(0).sta(0x91).lda_imm(21).sta(0x92);
    a.label("sector").lda(0x90).sta(0x06).lda(0x91).sta(0x07);
    a.lda_imm(0x80).sta(0x00);
    a.label("wait").lda(0x00).bmi("wait");
    a.lda(0x91).clc().adc_imm(8).cmp_imm(21).bcc("keep").sbc_imm(21);
    a.label("keep").sta(0x91).dec(0x92).bne("sector");
    a.inc(0x90).lda(0x90).cmp_imm(4).bne("track");
    end_with_clk(a);
    return a.bytes();
}

// 65,536 bytes of track 1, 26 us each: 1.7 s.
std::vector<uint8_t> raw_reader() {
    test::Asm a(0x0500);
    a.sei().lda_imm(0xEE).sta(0x1C0C).clv();
    a.ldx_imm(0).ldy_imm(0);
    a.label("byte").bvc("byte").clv().lda(0x1C01);
    a.inx().bne("byte").iny().bne("byte");
    end_with_clk(a);
    return a.bytes();
}

// Bytes $0600-$06FF, `pages` times over, low bit first: each change of CLK
// by the PC asks for the next bit, which the code puts on DATA (pulled for
// a 0).
std::vector<uint8_t> sender(uint8_t pages) {
    test::Asm a(0x0500);
    a.sei().lda_imm(pages).sta(0x92).ldy_imm(0);
    a.label("byte").lda_y(0x0600).sta(0x90).ldx_imm(4);
    a.label("pair");
    a.label("w1").lda(0x1800).and_imm(0x04).beq("w1");  // CLK pulled
    a.lda_imm(0).lsr(0x90).rol_a().eor_imm(1).asl_a().sta(0x1800);
    a.label("w2").lda(0x1800).and_imm(0x04).bne("w2");  // CLK released
    a.lda_imm(0).lsr(0x90).rol_a().eor_imm(1).asl_a().sta(0x1800);
    a.dex().bne("pair");
    a.iny().bne("byte").dec(0x92).bne("byte");
    end_with_clk(a);
    return a.bytes();
}

// Host time varies with the machine's load: each figure is the fastest of
// a few runs of the whole sequence on a fresh desk.
struct Phase {
    double virtual_s = 0, host_s = 1e9;
    void take(const bench::Stopwatch& w) {
        virtual_s = w.virtual_seconds();
        host_s = std::min(host_s, w.host_seconds());
    }
    void print(const char* name) const {
        std::printf("  %-9s virtual %8.3f s   host %7.3f s   %6.0fx real time\n", name, virtual_s,
                    host_s, host_s > 0 ? virtual_s / host_s : 0.0);
    }
};

// Uploads and starts `code`, then waits on the port until the code pulls CLK.
bool run(bench::Desk& desk, const std::vector<uint8_t>& code) {
    if (test::memory_write(device, 0x0500, code) != BUS_OK) return false;
    if (test::memory_execute(device, 0x0500) != BUS_OK) return false;
    sim::Machine& m = desk.machine();
    m.out(control, init_high);  // every line released
    const sim::Nanos limit = m.now() + 60'000'000'000ull;
    while (!(m.in(control)&clk_low))
        if (m.now() > limit) return false;
    return true;
}

struct Figures {
    Phase jobs, raw, transfer, total;
    std::size_t wrong = 0;
    bool ok = true;
};

void run_all(Figures& f) {
    bench::Desk desk(sim::make_demo_disk());
    sim::Machine& m = desk.machine();
    bus_init(1, 1);

    bench::Stopwatch total(m);
    bench::Stopwatch jobs(m);
    f.ok = run(desk, job_reader()) && f.ok;
    jobs.stop();
    f.jobs.take(jobs);

    bench::Stopwatch raw(m);
    f.ok = run(desk, raw_reader()) && f.ok;
    raw.stop();
    f.raw.take(raw);

    // The bytes to send, put in the drive's buffer at $0600 first.
    std::vector<uint8_t> page(256);
    for (int i = 0; i < 256; ++i) page[std::size_t(i)] = uint8_t(i * 73 + 11);
    constexpr uint8_t pages = 32;
    bool transfer_ok = test::memory_write(device, 0x0600, page) == BUS_OK &&
                       test::memory_write(device, 0x0500, sender(pages)) == BUS_OK &&
                       test::memory_execute(device, 0x0500) == BUS_OK;
    bench::Stopwatch transfer(m);
    m.out(control, init_high);
    for (int i = 0; i < 2000; ++i) m.in(control);  // the code starts 1.42 ms on
    std::size_t wrong = 0;
    bool clk = false;
    for (std::size_t n = 0; n < pages * 256u && transfer_ok; ++n) {
        uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            clk = !clk;
            m.out(control, uint8_t(init_high | (clk ? pull_clk : 0)));
            // The code sees CLK within 9 us and has DATA set 17 us after,
            // 20 us later at the start of a byte.
            for (int i = 0; i < 50; ++i) m.in(control);
            if (!(m.in(control)&data_low)) byte |= uint8_t(1u << bit);
        }
        wrong += byte != page[n % 256];
    }
    transfer.stop();
    f.transfer.take(transfer);
    f.wrong += wrong;
    f.ok = transfer_ok && f.ok;
    total.stop();
    f.total.take(total);
}

}  // namespace

int main() {
    std::printf(
        "drive code on the simulated drive, the PC polling the port (1 us an access),\n"
        "the fastest of 3 runs:\n");
    Figures f;
    for (int i = 0; i < 3; ++i) run_all(f);
    f.jobs.print("jobs");
    f.raw.print("raw read");
    f.transfer.print("transfer");
    std::printf("            %u bytes a run, %zu wrong\n", 32 * 256u, f.wrong);
    f.total.print("overall");
    if (!f.ok) {
        std::printf("a phase failed\n");
        return 1;
    }
    return 0;
}
