/*
 * Keeps the registers of a VIA and works out its timers from stored cycles. A timer is a start
 * cycle, its value then, and the cycle of its next flag; next_flag_ holds the earlier of the two
 * flag cycles. read(), write(), irq() and active CA1 edges call catch_up() once that cycle is
 * reached, which turns due underflows into IFR bits. These calls need cycles that do not go
 * backwards, as a flag once set is not taken back for an earlier cycle.
 */
#include "drive/board/via6522.h"

#include <algorithm>

namespace sim::board {

namespace {

// A counter loaded with `value` at cycle `start` counts down one a cycle;
// after 0 comes $FFFF. Free-running, the cycle after $FFFF reloads `latch`.
std::uint16_t count_at(Cycles c, Cycles start, std::uint16_t value, std::uint16_t latch,
                       bool free_running) {
    if (c < start) return value;
    // Past 0 a one-shot count wraps in 16 bits (value 3, e = 5 gives $FFFE), while a free-running
    // one repeats every latch + 2 cycles. With value 3 and latch 2, e = 4 gives f = 0, so $FFFF; e
    // = 5, 6, 7 give 2, 1, 0; e = 8 is $FFFF again.
    const Cycles e = c - start;
    if (e <= value) return std::uint16_t(value - e);
    if (!free_running) return std::uint16_t(Cycles(value) - e);
    const Cycles f = (e - value - 1) % (Cycles(latch) + 2);
    return f == 0 ? 0xFFFF : std::uint16_t(latch - (f - 1));
}

}  // namespace

void Via6522::reset() {
    *this = Via6522{};
}

std::uint16_t Via6522::t1_counter(Cycles c) const {
    return count_at(c, t1_start_, t1_value_, t1_latch_, t1_free_running());
}

std::uint16_t Via6522::t2_counter(Cycles c) const {
    return count_at(c, t2_start_, t2_value_, 0, false);
}

void Via6522::catch_up(Cycles c) {
    if (t1_flag_at_ <= c) {
        ifr_ |= via_irq::t1;
        if (t1_free_running()) {
            // Missed periods fold into one flag, and the next is put strictly after c: with latch
            // 5 (period 7) and a flag due at 107, c = 120 gives 107 + (13 / 7 + 1) * 7 = 121.
            const Cycles period = Cycles(t1_latch_) + 2;
            t1_flag_at_ += ((c - t1_flag_at_) / period + 1) * period;
        } else {
            t1_flag_at_ = no_cycle;
        }
    }
    if (t2_flag_at_ <= c) {
        ifr_ |= via_irq::t2;
        t2_flag_at_ = no_cycle;
    }
    plan_next_flag();
}

void Via6522::plan_next_flag() {
    next_flag_ = std::min(t1_flag_at_, t2_flag_at_);
}

std::uint8_t Via6522::peek(int reg, Cycles c, std::uint8_t pins_b, std::uint8_t pins_a) const {
    switch (reg & 0x0F) {
        case via_reg::orb:
            return std::uint8_t((orb_ & ddrb_) | (pins_b & ~ddrb_));
        case via_reg::ora:
        case via_reg::ora_nh:
            return std::uint8_t((ora_ & ddra_) | (((acr_ & 0x01) ? latch_a_ : pins_a) & ~ddra_));
        case via_reg::ddrb:
            return ddrb_;
        case via_reg::ddra:
            return ddra_;
        case via_reg::t1c_l:
            return std::uint8_t(t1_counter(c));
        case via_reg::t1c_h:
            return std::uint8_t(t1_counter(c) >> 8);
        case via_reg::t1l_l:
            return std::uint8_t(t1_latch_);
        case via_reg::t1l_h:
            return std::uint8_t(t1_latch_ >> 8);
        case via_reg::t2c_l:
            return std::uint8_t(t2_counter(c));
        case via_reg::t2c_h:
            return std::uint8_t(t2_counter(c) >> 8);
        case via_reg::sr:
            return sr_;
        case via_reg::acr:
            return acr_;
        case via_reg::pcr:
            return pcr_;
        case via_reg::ifr: {
            // Being const, this cannot catch up, so it adds the flags due by c to a copy. Bit 7 is
            // derived here from the enabled flags, not stored in ifr_.
            std::uint8_t flags = ifr_;
            if (t1_flag_at_ <= c) flags |= via_irq::t1;
            if (t2_flag_at_ <= c) flags |= via_irq::t2;
            return std::uint8_t(flags | ((flags & ier_ & 0x7F) ? 0x80 : 0));
        }
        case via_reg::ier:
        default:
            return std::uint8_t(ier_ | 0x80);
    }
}

std::uint8_t Via6522::read(int reg, Cycles c, std::uint8_t pins_b, std::uint8_t pins_a) {
    // Must come before the clearing below: an underflow already due would otherwise be set again
    // after this read had acknowledged it.
    if (c >= next_flag_) catch_up(c);
    const std::uint8_t value = peek(reg, c, pins_b, pins_a);
    switch (reg & 0x0F) {
        case via_reg::ora:
            ifr_ &= std::uint8_t(~(via_irq::ca1 | via_irq::ca2));
            break;
        case via_reg::orb:
            ifr_ &= std::uint8_t(~(via_irq::cb1 | via_irq::cb2));
            break;
        case via_reg::t1c_l:
            ifr_ &= std::uint8_t(~via_irq::t1);
            break;
        case via_reg::t2c_l:
            ifr_ &= std::uint8_t(~via_irq::t2);
            break;
        default:
            break;
    }
    return value;
}

void Via6522::write(int reg, std::uint8_t value, Cycles c) {
    if (c >= next_flag_) catch_up(c);
    switch (reg & 0x0F) {
        case via_reg::orb:
            orb_ = value;
            ifr_ &= std::uint8_t(~(via_irq::cb1 | via_irq::cb2));
            break;
        case via_reg::ora:
            ora_ = value;
            ifr_ &= std::uint8_t(~(via_irq::ca1 | via_irq::ca2));
            break;
        case via_reg::ora_nh:
            ora_ = value;
            break;
        case via_reg::ddrb:
            ddrb_ = value;
            break;
        case via_reg::ddra:
            ddra_ = value;
            break;
        case via_reg::t1c_l:
        case via_reg::t1l_l:
            t1_latch_ = std::uint16_t((t1_latch_ & 0xFF00) | value);
            break;
        case via_reg::t1c_h:
            // Latch high, then the counter loads the latch on the next cycle.
            t1_latch_ = std::uint16_t((t1_latch_ & 0x00FF) | value << 8);
            t1_start_ = c + 1;
            t1_value_ = t1_latch_;
            // The flag falls in the $FFFF cycle, one after 0: 5 written at cycle 100 reads 5 at
            // 101 and 0 at 106, and sets the flag at 107.
            t1_flag_at_ = t1_start_ + t1_value_ + 1;
            ifr_ &= std::uint8_t(~via_irq::t1);
            break;
        case via_reg::t1l_h: {
            // A new latch for the next reload; the count in progress goes on.
            const std::uint16_t now_count = t1_counter(c);
            // In the $FFFF cycle the reload is still to come and must take the new latch.
            // Otherwise the count is pinned at c, or count_at() would apply the new latch to
            // reloads already past. With 2 left at cycle 104 the flag stays at 104 + 2 + 1 = 107.
            const bool underflow_cycle = t1_free_running() && now_count == 0xFFFF && c >= t1_start_;
            t1_latch_ = std::uint16_t((t1_latch_ & 0x00FF) | value << 8);
            if (underflow_cycle) {
                t1_start_ = c + 1;
                t1_value_ = t1_latch_;
            } else {
                t1_start_ = c;
                t1_value_ = now_count;
            }
            if (t1_flag_at_ != no_cycle) t1_flag_at_ = t1_start_ + t1_value_ + 1;
            ifr_ &= std::uint8_t(~via_irq::t1);
            break;
        }
        case via_reg::t2c_l:
            t2_latch_l_ = value;
            break;
        case via_reg::t2c_h:
            t2_start_ = c + 1;
            t2_value_ = std::uint16_t(value << 8 | t2_latch_l_);
            t2_flag_at_ = t2_start_ + t2_value_ + 1;
            ifr_ &= std::uint8_t(~via_irq::t2);
            break;
        case via_reg::sr:
            sr_ = value;
            break;
        case via_reg::acr: {
            // The count in progress goes on in the new mode.
            const std::uint16_t now_count = t1_counter(c);
            // now_count had to be taken before acr_ changes, because the mode decides what the
            // counter reads after an underflow. Switching to free-running arms the flag again even
            // if a one-shot run had spent it.
            const bool was_armed = t1_flag_at_ != no_cycle;
            acr_ = value;
            t1_start_ = c;
            t1_value_ = now_count;
            if (was_armed || t1_free_running()) t1_flag_at_ = t1_start_ + t1_value_ + 1;
            break;
        }
        case via_reg::pcr:
            pcr_ = value;
            break;
        case via_reg::ifr:
            ifr_ &= std::uint8_t(~(value & 0x7F));
            break;
        case via_reg::ier:
            // Bit 7 picks the direction, and zero bits leave their enables alone: $C0 turns timer
            // 1's interrupt on, $40 turns it off.
            if (value & 0x80)
                ier_ |= std::uint8_t(value & 0x7F);
            else
                ier_ &= std::uint8_t(~value & 0x7F);
            break;
        default:
            break;
    }
    plan_next_flag();
}

void Via6522::set_ca1(bool level, Cycles c, std::uint8_t port_a) {
    // A repeated level is no edge, so callers may report the pin as often as they like.
    if (level == ca1_level_) return;
    ca1_level_ = level;
    const bool rising_active = (pcr_ & 0x01) != 0;
    if (level == rising_active) ca1_pulse(c, port_a);
}

void Via6522::ca1_pulse(Cycles c, std::uint8_t port_a) {
    if (c >= next_flag_) catch_up(c);
    ifr_ |= via_irq::ca1;
    if (acr_ & 0x01) latch_a_ = port_a;
}

}  // namespace sim::board
