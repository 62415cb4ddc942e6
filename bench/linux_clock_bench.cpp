// kestrel's timing base on the real monotonic clock: how long delay_long(16)
// lasts (4,096 ticks = 3.433 ms; within 1 ms of that on an idle machine),
// what the calibration counts, and what one timer read costs. The parallel
// port is a plain latch in memory: only the timer model and the clock are
// measured. Figures only; nothing here passes or fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "busdriver/bus.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"

namespace {

// A parallel port whose data and control registers latch what is written.
class LatchRegisters final : public realpc::IoRegisters {
  public:
    int grant(std::uint16_t, unsigned) override { return 0; }
    std::uint8_t in(std::uint16_t port) override { return latch_[port & 3]; }
    void out(std::uint16_t port, std::uint8_t value) override { latch_[port & 3] = value; }

  private:
    std::uint8_t latch_[4] = {};
};

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    LatchRegisters registers;
    realpc::RealPc pc(registers, realpc::monotonic_clock(), 0x378, {0x378, 0, 0, 0});
    realpc::install_pc(&pc);

    const auto init_start = Clock::now();
    bus_init(1, 1);
    std::printf(
        "bus_init: %.2f ms (calibration window 38,400 ticks = 32.18 ms), time-out count %lu\n",
        ms_since(init_start), static_cast<unsigned long>(bus_timeout()));

    constexpr int runs = 200;
    std::vector<double> ms;
    for (int i = 0; i < runs; i++) {
        const auto start = Clock::now();
        delay_long(16);
        ms.push_back(ms_since(start));
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms) sum += m;
    std::printf(
        "delay_long(16), %d runs: mean %.4f ms, min %.4f, median %.4f, 99%% %.4f, max %.4f\n", runs,
        sum / runs, ms.front(), ms[runs / 2], ms[runs * 99 / 100], ms.back());
    std::printf("  expected 3.4328 ms (4,096 ticks + 1); within 1 ms: %d of %d runs\n",
                int(std::count_if(ms.begin(), ms.end(),
                                  [](double m) { return m >= 2.4328 && m <= 4.4328; })),
                runs);

    constexpr int reads = 1000000;
    const auto read_start = Clock::now();
    unsigned sink = 0;
    for (int i = 0; i < reads; i++) sink += port_in(0x42);
    std::printf("timer read (port 0x42) on the monotonic clock: %.1f ns each (%u)\n",
                ms_since(read_start) * 1e6 / reads, sink & 1);
    realpc::install_pc(nullptr);
}
