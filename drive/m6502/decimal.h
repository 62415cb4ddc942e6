// ADC and SBC with the D flag set, as the NMOS 6502 does them. Out of line:
// drive code seldom runs in decimal mode.
#pragma once

#include <cstdint>

namespace sim::m6502 {

// Each returns the new A and updates N, V, Z and C in `p`. For valid BCD
// operands A and C are the decimal sum or difference. The other flags follow
// the NMOS chip, not the later CMOS one: after ADC, Z is that of the binary
// sum, while N and V are taken between the two nibble adjustments; after
// SBC, N, V and Z are those of the binary difference. Invalid BCD digits
// give what the chip gives.
std::uint8_t adc_decimal(std::uint8_t a, std::uint8_t operand, std::uint8_t& p);
std::uint8_t sbc_decimal(std::uint8_t a, std::uint8_t operand, std::uint8_t& p);

}  // namespace sim::m6502
