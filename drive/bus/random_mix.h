// The simulated drive's one random generator (splitmix64): small, and the
// same sequence on every machine and standard library, so that the same seed
// gives the same run (the library's distributions differ between platforms).
#pragma once

#include <cstdint>

namespace sim {

class RandomMix {
  public:
    // `state` is the seed, mixed with whatever the user of the numbers adds
    // to keep its sequence apart from the others drawn from the same seed.
    explicit RandomMix(std::uint64_t state = 0) : state_(state) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

  private:
    std::uint64_t state_;
};

}  // namespace sim
