#include "drive/m6502/decimal.h"

#include "drive/m6502/cpu6502.h"

namespace sim::m6502 {

namespace {

void put(std::uint8_t& p, std::uint8_t bit, bool on) {
    p = on ? std::uint8_t(p | bit) : std::uint8_t(p & ~bit);
}

}  // namespace

std::uint8_t adc_decimal(std::uint8_t a, std::uint8_t operand, std::uint8_t& p) {
    const int carry = p & flag::C;
    // Low digit, carried into the high one as 0x10 once it passes 9.
    int low = (a & 0x0F) + (operand & 0x0F) + carry;
    if (low >= 0x0A) low = ((low + 0x06) & 0x0F) + 0x10;
    // N and V are read here, before the high digit is adjusted: the sum of
    // the high halves as signed bytes, plus the adjusted low digit.
    const int sum = (a & 0xF0) + (operand & 0xF0) + low;
    const int signed_sum = int(std::int8_t(a & 0xF0)) + int(std::int8_t(operand & 0xF0)) + low;
    put(p, flag::N, sum & 0x80);
    put(p, flag::V, signed_sum < -128 || signed_sum > 127);
    put(p, flag::Z, ((a + operand + carry) & 0xFF) == 0);
    const int result = sum >= 0xA0 ? sum + 0x60 : sum;
    put(p, flag::C, result >= 0x100);
    return std::uint8_t(result);
}

std::uint8_t sbc_decimal(std::uint8_t a, std::uint8_t operand, std::uint8_t& p) {
    const int borrow = 1 - (p & flag::C);
    const int binary = a - operand - borrow;
    put(p, flag::N, binary & 0x80);
    put(p, flag::V, ((a ^ operand) & (a ^ binary) & 0x80) != 0);
    put(p, flag::Z, (binary & 0xFF) == 0);
    put(p, flag::C, binary >= 0);
    int low = (a & 0x0F) - (operand & 0x0F) - borrow;
    if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
    int result = (a & 0xF0) - (operand & 0xF0) + low;
    if (result < 0) result -= 0x60;
    return std::uint8_t(result);
}

}  // namespace sim::m6502
