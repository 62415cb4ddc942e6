// The fuzzer's bytes read front to back as a little program of steps: a
// step byte, its numbers, its texts. Past the end every read gives zeros, so
// any input is a whole program; hand-made corpus files stay readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Little-endian, as the corpus files are written.
    std::uint16_t word() { return std::uint16_t(byte() | byte() << 8); }
    std::uint32_t word24() { return std::uint32_t(word() | std::uint32_t(byte()) << 16); }
    bool flag() { return byte() & 1; }
    // A length byte, then that many bytes (fewer if the input ends).
    std::string text() { return bytes(byte()); }
    std::string bytes(std::size_t n) {
        std::string out;
        while (n-- && !empty()) out += char(byte());
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace fuzz
