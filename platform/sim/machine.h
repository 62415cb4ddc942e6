// The simulated PC: a virtual clock, the PC's board (timer, port 0x61,
// keyboard controller, BIOS table) on it, and the parallel ports, one of
// them with the cable that ties three control pins and INIT to the serial
// bus. Time is virtual and deterministic: every port access costs a fixed
// number of nanoseconds, so busy-wait loops move time on exactly as on a PC.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "drive/bus/bus.h"
#include "platform/pc/pc_board.h"
#include "platform/pc/tick_time.h"
#include "platform/sim/stall_plan.h"

namespace sim {

struct MachineConfig {
    // BIOS table of parallel port base addresses, LPT1 to LPT4 (0 = none).
    // Each non-zero entry is a working port.
    host::LptTable lpt{0x378, 0, 0, 0};
    // Which LPT (1 to 4) the cable is plugged into; 0 = the first that exists.
    int cable_lpt = 0;
    // How the cable is wired: 1 = X1541 (STROBE ATN, AUTOFEED CLK, SELECT IN
    // DATA), 0 = Tamlink (STROBE CLK, AUTOFEED DATA, SELECT IN ATN).
    int cable_wiring = 1;
    Nanos io_ns = 1000;  // cost of one port access (at least 1)
    Nanos irq_ns = 0;    // time spent in each timer interrupt
    // A port whose data register does not take a write (for the port test).
    bool dead_data_register = false;
    // Port 0x61 at start; bit 0 is channel 2's gate, bit 1 the speaker.
    std::uint8_t system_control = 0x00;
    // Moments at which the PC stops running the program for a while (a
    // long SMI, a busy handler), on top of the timer interrupt's time.
    std::vector<Stall> stalls;
    // The moment a Ctrl-C reaches the program (never: none comes); from
    // then on platform_stop_requested() says so.
    Nanos stop_at = never;
    // Timer channel 2 restarts its count on every count byte written, as
    // some PC emulators run it, instead of waiting for a gate edge.
    bool timer2_restarts_on_write = false;
};

// One port access, as a test may want to see it.
struct PortAccess {
    Nanos at;  // virtual time at which the access took effect
    std::uint16_t port;
    std::uint8_t value;  // written, or read
    bool write;
};

class Machine {
  public:
    explicit Machine(const MachineConfig& config);

    std::uint8_t in(std::uint16_t port) {
        // Reads of the cable's lines and of the timer are nearly every access
        // of every busy wait: inline, with nothing else on the path (all the
        // rest is one tail call). While accesses are logged, neither matches.
        if (port == fast_cable_port_) return read_cable_control();
        if (port == fast_timer_port_ + 2) return read_timer(2);
        if (port == fast_timer_port_) return read_timer(0);
        return read_logged(port);
    }
    void out(std::uint16_t port, std::uint8_t value);
    std::uint16_t bios_word(std::uint16_t offset) const {
        return board_.bios_word(offset, ticks());
    }

    // Time passes without a port access (the program is not running).
    void advance(Nanos ns);

    Bus& bus() { return bus_; }
    Nanos now() const { return now_; }
    host::Ticks ticks() const { return host::ticks_at(now_); }
    // Every nanosecond is either an access's or time taken off the program.
    std::uint64_t port_accesses() const { return (now_ - idle_ns_) / io_ns_; }
    host::Pit8254& pit() { return board_.pit(); }
    const MachineConfig& config() const { return config_; }
    bool stop_requested() const { return now_ >= config_.stop_at; }
    void request_stop_at(Nanos at) { config_.stop_at = at; }

    // What the program did to the machine, for tests.
    bool port_written(std::uint16_t port) const { return written_[port]; }
    std::vector<std::uint16_t> ports_written() const;
    const std::vector<std::uint8_t>& keyboard_commands() const {
        return board_.keyboard_commands();
    }
    bool keyboard_enabled() const { return board_.keyboard_enabled(); }
    std::uint8_t data_register(int lpt) const { return ports_[lpt - 1].data; }
    std::uint8_t control_register(int lpt) const { return ports_[lpt - 1].control; }
    std::uint8_t system_control() const { return board_.system_control(); }
    // Every later access is appended to `log` (null: stop logging).
    void log_accesses(std::vector<PortAccess>* log);

  private:
    struct ParallelPort {
        std::uint16_t base = 0;
        std::uint8_t data = 0;
        // Power-on value: INIT high (not resetting the drive), lines released.
        std::uint8_t control = 0x04;
    };

    std::uint8_t read(std::uint16_t port);
    std::uint8_t read_logged(std::uint16_t port);
    // One access's time. The timer's tick is worked out from the time only
    // where it is read.
    void tick() {
        now_ += io_ns_;
        if (now_ >= next_break_) take_breaks();
    }
    // The two reads of every busy wait, as tick() and the read would do them,
    // with whatever needs a call (a break, a bus event due, an unusual timer
    // read) out of line and last, so that the common path makes none.
    std::uint8_t read_timer(int channel) {
        now_ += io_ns_;
        if (now_ >= next_break_) return read_timer_after_break(channel);
        return board_.pit().read_channel(channel, host::ticks_at(now_));
    }
    std::uint8_t read_timer_after_break(int channel);
    // The control register of the port with the cable: every line test.
    std::uint8_t read_cable_control() {
        now_ += io_ns_;
        if (now_ >= next_break_ || bus_.next_event() <= now_) return read_cable_control_due();
        return std::uint8_t(cable_latch_ | control_for_levels_[bus_.levels()]);
    }
    std::uint8_t read_cable_control_due();
    void advance_clock(Nanos ns);
    // Interrupts and stalls: whatever takes the CPU from the program.
    void take_breaks();
    void take_interrupts();
    void plan_next_break();
    int port_index(std::uint16_t port) const;  // parallel port owning `port`, or -1
    std::uint8_t read_control(int index);
    // STROBE, AUTOFEED and SELECT IN: inverted, open-collector, on the cable.
    static constexpr std::uint8_t cable_pins = 0x0B;
    // Bits 0, 1 and 3 read 1 for a pin that is low, whoever pulls it.
    std::uint8_t cable_control_value() {
        // A read needs only what is due by now; the bus's clock may lag.
        if (bus_.next_event() <= now_) bus_.run_until(now_);
        return std::uint8_t(cable_latch_ | control_for_levels_[bus_.levels()]);
    }
    void set_fast_ports();
    void restart_timer2(host::Ticks now);
    void write_control(int index, std::uint8_t value);

    // What every access touches, together.
    Nanos now_ = 0;
    Nanos io_ns_ = 1;                          // one access (config_.io_ns, at least 1)
    Nanos next_break_ = never;                 // time of the next interrupt or stall
    std::uint32_t fast_cable_port_ = 0x10000;  // cable_control_, or none while logging
    std::uint32_t fast_timer_port_ = 0x10000;  // 0x40 (channel 0), or none while logging
    std::uint8_t cable_latch_ = 0;             // the cable port's control latch, less its pins
    // Cable wiring as tables: bus levels -> control bits that read 1 (pin
    // low), and control bits 0-3 -> lines pulled.
    std::array<std::uint8_t, 16> control_for_levels_{};
    Bus bus_;
    host::PcBoard board_;

    MachineConfig config_;
    int pc_source_;
    int cable_index_ = -1;                   // index into ports_ of the port with the cable
    std::uint32_t cable_control_ = 0x10000;  // its control register's address (none: no port)
    std::array<ParallelPort, 4> ports_{};
    std::array<std::uint8_t, 16> pulls_for_control_{};

    Nanos idle_ns_ = 0;  // time the program did not run (interrupts, stalls, advance)
    host::Ticks next_interrupt_ = UINT64_MAX;
    StallPlan stalls_;

    std::bitset<65536> written_;
    std::vector<PortAccess>* log_ = nullptr;
};

}  // namespace sim
