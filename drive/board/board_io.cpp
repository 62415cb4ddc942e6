// The board's I/O: VIA1 on the serial bus, VIA2 on the drive's mechanism.
#include "drive/board/drive_board.h"

namespace sim::board {

bool DriveBoard::ahead_of_bus() {
    if (time_of(cpu_.cycles) <= bus_->now()) {
        acted_on_bus_ = true;
        return false;
    }
    blocked_ = true;
    blocked_at_ = cpu_.cycles;
    return true;
}

// VIA1 port B's pins: the bus lines through the board's inverters (1 while
// a line is low), the device jumpers on PB5-6.
std::uint8_t DriveBoard::via1_pins() const {
    const Nanos t = time_of(cpu_.cycles);
    const std::uint8_t levels = t < changes_[newest_].at ? levels_at(t) : bus_->levels();
    std::uint8_t pins = std::uint8_t(((host_->device() - 8) & 3) << 5);
    if (!(levels & line_bit(Line::data))) pins |= 0x01;
    if (!(levels & line_bit(Line::clk))) pins |= 0x04;
    if (!(levels & line_bit(Line::atn))) pins |= 0x80;
    return pins;
}

void DriveBoard::via1_outputs() {
    const std::uint8_t out = via1_.port_b_out();
    host_->port_outputs((out & 0x02) != 0, (out & 0x08) != 0, (out & 0x10) != 0);
}

std::uint8_t DriveBoard::read_io(std::uint16_t address) {
    if (blocked_) return 0;
    const Cycles c = cpu_.cycles;
    if (address >= via1_base && address < via2_base) {
        // Read ahead of the bus, taken back if the lines change before it.
        spec_read_latest_ = std::max(spec_read_latest_, time_of(c));
        if (c >= pending_atn_flag_) {
            via1_.ca1_pulse(pending_atn_flag_, 0xFF);
            pending_atn_flag_ = no_cycle;
        }
        next_check_ = 0;
        // The port's inputs and the flags may be waited on (a flag's next
        // setting is a wait's end); the other registers change with time,
        // or on being read.
        const int reg = address & 0x0F;
        if (reg != via_reg::orb && reg != via_reg::ifr && reg != via_reg::ier)
            mark_dirty();
        else
            loop_.reads_bus = true;
        return via1_.read(address & 0x0F, c, via1_pins());
    }
    if (address >= via2_base && address < 0x2000) {
        if (c >= next_surface_cycle_) surface_catch_up(c);
        next_check_ = 0;
        if ((address & 0x0F) == via_reg::orb)
            loop_.reads_disk = true;
        else
            mark_dirty();
        return via2_.read(address & 0x0F, c, via2_pins_now(), last_byte_);
    }
    if (address >= rom_base) return rom_byte(address);
    return 0;
}

void DriveBoard::write_io(std::uint16_t address, std::uint8_t value) {
    if (blocked_) return;
    const Cycles c = cpu_.cycles;
    if (address >= via1_base && address < via2_base) {
        if (ahead_of_bus()) return;
        const int reg = address & 0x0F;
        via1_.write(reg, value, c);
        if (reg == via_reg::orb || reg == via_reg::ddrb) via1_outputs();
        next_check_ = 0;
        return;
    }
    if (address >= via2_base && address < 0x2000) {
        if (c >= next_surface_cycle_) surface_catch_up(c);
        const int reg = address & 0x0F;
        // The port moves the head and the motor: on the bus's time.
        const bool port = reg == via_reg::orb || reg == via_reg::ddrb;
        if (port && ahead_of_bus()) return;
        via2_.write(reg, value, c);
        if (port) via2_port_written(c);
        next_check_ = 0;
    }
    // ROM and unmapped space take no writes.
}

// The drive port as code drives it: the stepper's phase (one step of the
// phase is half a track, +1 inward), the motor, the density.
void DriveBoard::via2_port_written(Cycles c) {
    const Nanos t = time_of(c);
    const std::uint8_t out = via2_.port_b_out();
    const bool motor = (out & 0x04) != 0;
    if (motor != jobs_.motor) {
        mechanics_.drive_motor(t, motor);
        jobs_.motor = motor;
    }
    const std::uint8_t phase = out & 0x03;
    const int half = mechanics_.head_half_track();
    switch ((phase - stepper_phase_) & 3) {
        case 1:
            if (half < 84) mechanics_.set_head_half_track(half + 1);
            break;
        case 3:
            if (half > 2) mechanics_.set_head_half_track(half - 1);
            break;
        default:
            break;  // no phase change, or the opposite phase: the head stays
    }
    stepper_phase_ = phase;
    surface_changed(c);
}

}  // namespace sim::board
