/*
 * Builds the PC with its start time and its next access time both set from one clock reading.
 */
#include "platform/linux/real_pc.h"

namespace realpc {

// next_access_ns_ copies start_ns_, so the class must declare start_ns_ first.
RealPc::RealPc(IoRegisters& registers, NanosecondClock& clock, std::uint16_t cable_base,
               const LptTable& lpt, std::uint64_t access_ns)
    : registers_(registers),
      clock_(clock),
      cable_base_(cable_base),
      start_ns_(clock.now_ns()),
      access_ns_(access_ns),
      next_access_ns_(start_ns_),
      board_(lpt, 0x00) {}

}  // namespace realpc
