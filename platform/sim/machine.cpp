#include "platform/sim/machine.h"

namespace sim {

namespace {

// Control-register bits of the three open-collector pins (inverted at the
// connector: writing 1 pulls the pin low, reading 1 means the pin is low).
constexpr std::uint8_t strobe = 0x01, autofeed = 0x02, init = 0x04, select_in = 0x08;

struct Wiring {
    Line strobe_line, autofeed_line, select_in_line;
};
constexpr Wiring wiring_for(int cable) {
    return cable == 0 ? Wiring{Line::clk, Line::data, Line::atn}   // Tamlink
                      : Wiring{Line::atn, Line::clk, Line::data};  // X1541
}

}  // namespace

Machine::Machine(const MachineConfig& config)
    : board_(config.lpt, config.system_control), config_(config) {
    if (config_.io_ns == 0) config_.io_ns = 1;
    io_ns_ = config_.io_ns;
    pc_source_ = bus_.add_source();
    for (int i = 0; i < 4; i++) ports_[i].base = config_.lpt[i];
    if (config_.cable_lpt >= 1 && config_.cable_lpt <= 4) {
        if (config_.lpt[config_.cable_lpt - 1]) cable_index_ = config_.cable_lpt - 1;
    } else {
        for (int i = 0; i < 4 && cable_index_ < 0; i++) {
            if (config_.lpt[i]) cable_index_ = i;
        }
    }

    const Wiring w = wiring_for(config_.cable_wiring);
    for (unsigned c = 0; c < 16; c++) {
        std::uint8_t pulled = 0;
        if (c & strobe) pulled |= line_bit(w.strobe_line);
        if (c & autofeed) pulled |= line_bit(w.autofeed_line);
        if (c & select_in) pulled |= line_bit(w.select_in_line);
        if (!(c & init)) pulled |= line_bit(Line::reset);  // INIT is active low, not inverted
        pulls_for_control_[c] = pulled;
    }
    for (unsigned levels = 0; levels < 16; levels++) {
        auto low = [&](Line l) { return (levels & line_bit(l)) == 0; };
        std::uint8_t bits = 0;
        if (low(w.strobe_line)) bits |= strobe;
        if (low(w.autofeed_line)) bits |= autofeed;
        if (low(w.select_in_line)) bits |= select_in;
        control_for_levels_[levels] = bits;
    }
    if (cable_index_ >= 0) {
        cable_control_ = std::uint32_t(ports_[cable_index_].base + 2);
        cable_latch_ = ports_[cable_index_].control & ~cable_pins;
        bus_.set_pulls(pc_source_, pulls_for_control_[ports_[cable_index_].control & 0x0F]);
    }
    set_fast_ports();
    next_interrupt_ = config_.irq_ns ? pit().next_rising_edge(0, 0) : UINT64_MAX;
    for (const Stall& s : config_.stalls) stalls_.add(s);
    plan_next_break();
}

void Machine::plan_next_break() {
    // The stall's own time, not its tick: take_breaks would find nothing
    // due between the two.
    const Nanos interrupt = host::time_of_tick(next_interrupt_);
    const Nanos stall = stalls_.next_at();
    next_break_ = interrupt < stall ? interrupt : stall;
}

void Machine::take_breaks() {
    // A stall may bring interrupts due and an interrupt a stall: take both
    // until neither is.
    for (;;) {
        if (host::ticks_at(now_) >= next_interrupt_) take_interrupts();
        const Nanos stall = stalls_.take_due(now_);
        if (!stall) break;
        advance_clock(stall);
    }
    plan_next_break();
}

void Machine::advance_clock(Nanos ns) {
    now_ += ns;
    idle_ns_ += ns;
}

void Machine::take_interrupts() {
    // The handler runs at the rising edge of channel 0's output. An edge
    // that comes while it runs is kept pending by the interrupt controller
    // (one only: further edges in the same handler are lost), and its
    // handler runs as soon as this one ends. A handler that outlasts the
    // period so starves the program, as on a PC. Choice: after this many
    // handlers in a row the program gets one port access, so that the
    // simulation still ends.
    constexpr int starved_handlers = 1000;
    for (int run = 0; run < starved_handlers && host::ticks_at(now_) >= next_interrupt_; run++) {
        const host::Ticks start = host::ticks_at(now_);
        advance_clock(config_.irq_ns);
        next_interrupt_ = pit().next_rising_edge(0, start);
    }
}

void Machine::advance(Nanos ns) {
    advance_clock(ns);
    if (now_ >= next_break_) take_breaks();
}

int Machine::port_index(std::uint16_t port) const {
    for (int i = 0; i < 4; i++) {
        const std::uint16_t base = ports_[i].base;
        if (base && port >= base && port - base < 3) return i;
    }
    return -1;
}

std::uint8_t Machine::read_control(int index) {
    const std::uint8_t latch = ports_[index].control;
    if (index != cable_index_) return latch;  // no cable: a pin is low only if we pull it
    return cable_control_value();
}

void Machine::write_control(int index, std::uint8_t value) {
    ports_[index].control = value;
    if (index != cable_index_) return;
    cable_latch_ = value & ~cable_pins;
    bus_.run_until(now_);
    bus_.set_pulls(pc_source_, pulls_for_control_[value & 0x0F]);
}

void Machine::log_accesses(std::vector<PortAccess>* log) {
    log_ = log;
    set_fast_ports();
}

void Machine::set_fast_ports() {
    constexpr std::uint32_t none = 0x10000;  // no 16-bit port matches
    fast_timer_port_ = log_ ? none : 0x40;
    // A cable port placed on timer channel 2 loses it to the timer.
    fast_cable_port_ = log_ || cable_control_ == 0x42 ? none : cable_control_;
}

std::uint8_t Machine::read_timer_after_break(int channel) {
    take_breaks();
    return pit().read_channel(channel, host::ticks_at(now_));
}

std::uint8_t Machine::read_cable_control_due() {
    if (now_ >= next_break_) take_breaks();
    return cable_control_value();
}

std::uint8_t Machine::read_logged(std::uint16_t port) {
    const std::uint8_t value = read(port);
    if (log_) log_->push_back({now_, port, value, false});
    return value;
}

std::uint8_t Machine::read(std::uint16_t port) {
    tick();
    // The board's ports come first, for reads as for writes: a parallel
    // port placed over them loses those addresses to the board.
    if (host::PcBoard::serves(port)) return board_.read(port, host::ticks_at(now_));
    const int index = port_index(port);
    if (index < 0) return 0xFF;
    switch (port - ports_[index].base) {
        case 0:
            return config_.dead_data_register ? 0xFF : ports_[index].data;
        case 2:
            return read_control(index);
        default:
            return 0xFF;  // status register: nothing wired to it
    }
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
    tick();
    written_[port] = true;
    if (log_) log_->push_back({now_, port, value, true});
    if (host::PcBoard::serves(port)) {
        const host::Ticks now = host::ticks_at(now_);
        board_.write(port, value, now);
        if (port == 0x42 && config_.timer2_restarts_on_write) restart_timer2(now);
        // A new count or mode of channel 0 moves its next interrupt.
        if (config_.irq_ns && (port == 0x40 || port == 0x43)) {
            next_interrupt_ = pit().next_rising_edge(0, now);
            plan_next_break();
        }
        return;
    }
    const int index = port_index(port);
    if (index < 0) return;
    switch (port - ports_[index].base) {
        case 0:
            if (!config_.dead_data_register) ports_[index].data = value;
            return;
        case 2:
            write_control(index, value);
            return;
        default:
            return;
    }
}

// A gate edge, as if the count byte itself had been the trigger: a rising
// edge starts the one-shot again, and the gate is left as port 0x61 has it.
void Machine::restart_timer2(host::Ticks now) {
    host::Pit8254& timer = pit();
    const bool gate = timer.gate(2);
    if (gate) timer.set_gate(2, false, now);
    timer.set_gate(2, true, now);
    if (!gate) timer.set_gate(2, false, now);
}

std::vector<std::uint16_t> Machine::ports_written() const {
    std::vector<std::uint16_t> ports;
    for (std::uint32_t p = 0; p < 65536; p++) {
        if (written_[p]) ports.push_back(std::uint16_t(p));
    }
    return ports;
}

}  // namespace sim
