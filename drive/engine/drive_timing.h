// The serial bus's timing, as named intervals with min/typical/max and where
// each figure comes from, and the drive's timing setting that picks a value
// for each use of an interval.
//
// Two groups: the published timing table (named as the table names them),
// which tests use to check what goes over the wire, and the 1541's own
// figures, which the bus engine uses to behave as the drive does. A figure
// the table leaves open is `no_limit` (max) or 0 (min).
#pragma once

#include <cstdint>

#include "drive/bus/bus.h"
#include "drive/bus/random_mix.h"

namespace sim {

enum class Provenance : std::uint8_t {
    published,  // the serial-bus timing table
    drive_dos,  // read from the drive's DOS source
    measured,   // measured on the drive's own firmware
    inferred,   // derived, e.g. by counting 6502 cycles (treat as +-10 %)
};

constexpr Nanos no_limit = never;

struct Interval {
    const char* name;
    Nanos min;
    Nanos typ;
    Nanos max;
    Provenance source;
};

namespace bus_timing {

// The published table. Where it gives no typical value, typ repeats the one
// bound it gives.
constexpr Interval Tat{"Tat ATN response", 0, 1000_us, 1000_us, Provenance::published};
constexpr Interval Th{"Th listener hold-off", 0, 0, no_limit, Provenance::published};
constexpr Interval Tne{"Tne non-EOI response to RFD", 0, 40_us, 200_us, Provenance::published};
constexpr Interval Ts{"Ts bit set-up talker", 20_us, 70_us, no_limit, Provenance::published};
constexpr Interval Tv{"Tv data valid", 20_us, 20_us, no_limit, Provenance::published};
constexpr Interval Tf{"Tf frame handshake", 0, 20_us, 1000_us, Provenance::published};
constexpr Interval Tr{"Tr frame to release of ATN", 20_us, 20_us, no_limit, Provenance::published};
constexpr Interval Tbb{"Tbb between bytes", 100_us, 100_us, no_limit, Provenance::published};
constexpr Interval Tye{"Tye EOI response", 200_us, 250_us, no_limit, Provenance::published};
constexpr Interval Tei{"Tei EOI response hold", 60_us, 60_us, no_limit, Provenance::published};
constexpr Interval Try{"Try talker response limit", 0, 30_us, 60_us, Provenance::published};
constexpr Interval Tpr{"Tpr byte acknowledge", 20_us, 30_us, no_limit, Provenance::published};
constexpr Interval Ttk{"Ttk talk-attention release", 20_us, 30_us, 100_us, Provenance::published};
constexpr Interval Tdc{"Tdc talk-attention acknowledge", 0, 0, no_limit, Provenance::published};
constexpr Interval Tda{"Tda talk-attention ack hold", 80_us, 80_us, no_limit,
                       Provenance::published};
constexpr Interval Tfr{"Tfr EOI acknowledge", 60_us, 60_us, no_limit, Provenance::published};

}  // namespace bus_timing

// The 1541's own figures. "From the change" means from the line change that
// the drive answers (its polling decides whether it sees the change at all;
// see the poll periods).
namespace drive_timing {

// -- as talker
constexpr Interval talk_bit_valid{"drive talker: CLK released, bit valid", 75_us, 75_us, 75_us,
                                  Provenance::measured};
// After "UI-" the DOS leaves out its 40 us delay in the data-valid phase.
constexpr Interval talk_bit_valid_fast{"drive talker after UI-: CLK released, bit valid", 33_us,
                                       35_us, 37_us, Provenance::inferred};
constexpr Interval talk_bit_hold{"drive talker: CLK held between bits", 114_us, 115_us, 116_us,
                                 Provenance::measured};
constexpr Interval talk_byte_start{"drive talker: CLK pulled (byte start) -> first bit valid",
                                   143_us, 144_us, 145_us, Provenance::measured};
constexpr Interval talk_bit_setup{"drive talker: DATA set -> CLK released", 22_us, 23_us, 25_us,
                                  Provenance::inferred};
constexpr Interval talk_ready_response{"drive talker: ready for data -> CLK pulled (no EOI)", 49_us,
                                       92_us, 96_us, Provenance::measured};
constexpr Interval talk_eoi_ack_response{"drive talker: EOI acknowledge -> CLK pulled", 72_us,
                                         72_us, 72_us, Provenance::measured};
// Timed from the later of the drive's own CLK pull after the EOI
// acknowledge and the acknowledge's end (DATA released).
constexpr Interval talk_eoi_first_bit{
    "drive talker: EOI byte, CLK pulled and acknowledge over -> first bit valid", 110_us, 112_us,
    178_us, Provenance::measured};
constexpr Interval talk_between_bytes{"drive talker: frame acknowledge -> ready to send", 311_us,
                                      311_us, 1099_us, Provenance::measured};
// The turnaround: DATA released and CLK pulled after ATN is released,
// whether or not the PC has let go of CLK yet.
constexpr Interval talk_turnaround{"drive: ATN released -> CLK pulled as talker", 73_us, 80_us,
                                   81_us, Provenance::measured};
// Then ready to send ("must be 80us+ from jmp talk1" in the DOS source;
// 125 us by cycle count).
constexpr Interval talk_first_ready{"drive talker: CLK pulled -> first ready to send", 80_us,
                                    125_us, 140_us, Provenance::inferred};
// Addressed as talker with nothing to send: CLK held this long, then released.
constexpr Interval talk_nothing{"drive talker: nothing to send, CLK held", 70_us, 80_us, 90_us,
                                Provenance::inferred};

// -- as listener
constexpr Interval listen_ready{"drive listener: talker ready -> ready for data", 45_us, 276_us,
                                514_us, Provenance::measured};
constexpr Interval listen_ready_atn{"drive listener under ATN: talker ready -> ready for data",
                                    44_us, 124_us, 1942_us, Provenance::measured};
// The EOI timer: a latch the DOS never sets, so it differs between drives:
// one of the two figures (min or max), fixed for a drive. It starts when
// DATA reads released (all listeners ready).
constexpr Interval listen_eoi_timeout{"drive listener: ready for data -> EOI acknowledge", 318_us,
                                      318_us, 618_us, Provenance::measured};
constexpr Interval listen_eoi_ack{"drive listener: EOI acknowledge pulse", 73_us, 73_us, 73_us,
                                  Provenance::measured};
constexpr Interval listen_frame_ack{"drive listener: last bit -> frame acknowledge", 47_us, 52_us,
                                    62_us, Provenance::measured};
// After releasing DATA the drive reads it back once before its slow loop;
// a talker that pulls DATA again before this read makes it miss the byte.
constexpr Interval listen_data_check{"drive listener: ready for data -> first DATA read", 4_us,
                                     5_us, 6_us, Provenance::inferred};

// -- attention and the idle loop
// ATN edge -> the DOS's ATN service takes the lines over (IRQ flag, then the
// idle loop or a bus loop reaches its ATN test).
constexpr Interval atn_service{"drive: ATN pulled -> ATN service", 20_us, 30_us, 60_us,
                               Provenance::inferred};
// ATN released -> the service loop sees it (tight loop on the port).
constexpr Interval atn_release_seen{"drive: ATN released -> seen", 5_us, 7_us, 13_us,
                                    Provenance::inferred};

// -- polling periods of the drive's loops
// "wait for CLK low" (listener between bits), "wait for DATA low" (talker,
// EOI ack) and "wait for DATA released": an ATN test and a debounce per pass.
constexpr Nanos poll_slow = 52_us;  // inferred
// "wait for CLK released" inside a byte.
constexpr Nanos poll_tight = 13_us;  // inferred

// -- power-on and restarts
// Both lines go low with the port chips reset; the DOS lets go of CLK at
// once and of DATA when its set-up is done.
constexpr Interval power_clk_release{"drive power-on: until CLK is released", 32_us, 32_us, 32_us,
                                     Provenance::measured};
constexpr Interval power_port_setup{"drive power-on: until DATA is released", 1'016'300_us,
                                    1'016'300_us, 1'016'300_us, Provenance::measured};
constexpr Interval power_atn_watch{"drive power-on: until ATN is watched", 1003_ms, 1003_ms,
                                   1003_ms, Provenance::measured};
constexpr Interval power_idle{"drive power-on: until the idle loop", 1050_ms, 1050_ms, 1050_ms,
                              Provenance::measured};
// M-E: the code's first instruction after ATN is released at the end of
// the command (UNLISTEN).
constexpr Interval code_start{"drive: UNLISTEN of M-E -> the code runs", 1420_us, 1420_us, 1420_us,
                              Provenance::measured};
// UI: the restart without the self-test (re-initialisation only).
constexpr Interval warm_restart{"drive warm restart (UI)", 2_ms, 5_ms, 10_ms, Provenance::inferred};

}  // namespace drive_timing

// How the drive picks a value each time it uses an interval.
enum class TimingMode : std::uint8_t {
    typical,  // the typical value
    fast,     // the minimum
    slow,     // the maximum (the typical value where the maximum is open)
    random,   // drawn inside min..max, from a generator seeded by `seed`
};

struct TimingSetting {
    TimingMode mode = TimingMode::typical;
    std::uint64_t seed = 0;
    // A drive slower than its maker allows: unless 0, every interval is its
    // maximum (typical where open) times this, in percent (100 and more).
    std::uint32_t stretch_percent = 0;

    static TimingSetting typical() { return {}; }
    static TimingSetting fast() { return {TimingMode::fast, 0}; }
    static TimingSetting slow() { return {TimingMode::slow, 0}; }
    static TimingSetting random(std::uint64_t seed) { return {TimingMode::random, seed}; }
    static TimingSetting stretched(std::uint32_t percent) { return {TimingMode::slow, 0, percent}; }
};

class DriveTiming {
  public:
    explicit DriveTiming(TimingSetting setting = {});
    // The value to use now; in random mode each call draws afresh, so the
    // same seed and the same sequence of calls give the same run.
    Nanos pick(const Interval& interval);
    // For an interval that is one of its two bounds (a latch that differs
    // between drives): typ when typical, min when fast, max when slow,
    // either bound when random. One call per drive.
    Nanos pick_one_of_bounds(const Interval& interval);
    TimingSetting setting() const { return setting_; }

  private:
    // typ, min or max (`max` as the caller reads it) by the fixed modes.
    Nanos fixed_pick(const Interval& interval, Nanos max) const;

    TimingSetting setting_;
    RandomMix random_;
};

}  // namespace sim
