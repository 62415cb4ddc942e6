// What code running on the drive's own 6502 (uploaded with M-W, started
// with M-E) reaches of the drive's bus side: VIA1's port B through the
// board's line drivers and ATN-acknowledge gate, and the way back into the
// DOS. The bus engine is the host; the drive's board is the code's side.
#pragma once

#include <cstdint>

#include "drive/bus/bus.h"

namespace sim {

enum class CodeEnd : std::uint8_t {
    returned,  // RTS into the DOS's idle loop
    reset,     // a jump to the reset entry: the drive starts afresh
    lost,      // stopped (code the simulated drive cannot run): lost until RESET
};

class CodeHost {
  public:
    virtual ~CodeHost() = default;

    virtual Bus& bus() = 0;
    virtual int device() const = 0;
    // VIA1 PB1, PB3 and PB4 as the line drivers get them: pull DATA, pull
    // CLK, ATNA. The gate (DATA pulled while ATN in differs from ATNA) is
    // the host's, as the board's hardware is.
    virtual void port_outputs(bool data, bool clk, bool atna) = 0;
    // The code has ended, now. After `returned` the lines stay as the code
    // left them, and an ATN that the interrupt flagged (`atn_pending`) is
    // served if ATN is still pulled.
    virtual void code_ended(CodeEnd how, bool atn_pending) = 0;
};

}  // namespace sim
