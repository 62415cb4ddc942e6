// Cost of one timer port read on the paths the driver polls: channel 2's high
// byte in mode 1 (every delay and window), channel 0's low/high pair in mode 3
// with N = 65,536 (the tick window), and a mode 3 count that is not a power
// of two (the division path). Time advances by one tick per read, as a busy
// wait would see it; the figures are ns per read.
#include <benchmark/benchmark.h>

#include "platform/pc/pit8254.h"

namespace {

void OneShotHighByte(benchmark::State& state) {
    host::Pit8254 pit;
    pit.write(0x43, 0xA2, 0);
    pit.write(0x42, 0x96, 0);
    pit.set_gate(2, true, 1);
    pit.set_gate(2, false, 1);
    host::Ticks now = 2;
    for (auto _ : state) benchmark::DoNotOptimize(pit.read(0x42, now++));
}
BENCHMARK(OneShotHighByte);

void Channel0BiosSquareWave(benchmark::State& state) {
    host::Pit8254 pit;
    host::Ticks now = 0;
    for (auto _ : state) benchmark::DoNotOptimize(pit.read(0x40, now++));
}
BENCHMARK(Channel0BiosSquareWave);

void SquareWaveOddCount(benchmark::State& state) {
    host::Pit8254 pit;
    pit.write(0x43, 0x96, 0);
    pit.write(0x42, 201, 0);
    pit.set_gate(2, true, 0);
    host::Ticks now = 1;
    for (auto _ : state) benchmark::DoNotOptimize(pit.read(0x42, now++));
}
BENCHMARK(SquareWaveOddCount);

void Channel0NextInterrupt(benchmark::State& state) {
    host::Pit8254 pit;
    host::Ticks now = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pit.next_rising_edge(0, now));
        now += 977;
    }
}
BENCHMARK(Channel0NextInterrupt);

}  // namespace

BENCHMARK_MAIN();
