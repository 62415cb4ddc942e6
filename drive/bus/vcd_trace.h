// The bus as a VCD file: every change of ATN, CLK and DATA at its electrical
// level (1 = released/high), for PulseView, GTKWave or sigrok's iec decoder.
//
// Written so the decoder loses nothing: values are only ever 0 or 1 (it reads
// x and z as 0), the body holds no comment or vector (either drops what
// follows), timestamps strictly increase, and the file ends on a timestamp
// later than the last change (changes after the last timestamp are dropped).
// Changes within one nanosecond are merged: only the level a line ends the
// instant with is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "drive/bus/bus.h"

namespace sim {

class VcdTrace : public BusListener {
  public:
    // Opens `path` and attaches to `bus`; the current levels are the values
    // at #0. On failure ok() is false and the trace records nothing.
    VcdTrace(Bus& bus, const std::string& path);
    ~VcdTrace() override;
    VcdTrace(const VcdTrace&) = delete;
    VcdTrace& operator=(const VcdTrace&) = delete;

    // The file was opened and every write so far succeeded.
    bool ok() const { return !failed_; }
    // Writes the closing timestamp and closes the file; false if writing
    // failed at any point. Called by the destructor if not before.
    bool close();

    void lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) override;

  private:
    static constexpr std::uint8_t traced =
        line_bit(Line::atn) | line_bit(Line::clk) | line_bit(Line::data);
    void flush_instant();

    Bus& bus_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::uint8_t written_ = 0;  // levels as last written to the file
    std::uint8_t pending_ = 0;  // levels at the end of instant `pending_at_`
    Nanos pending_at_ = 0;
    bool has_pending_ = false;
    bool initial_written_ = false;
    Nanos last_written_at_ = 0;  // the last timestamp in the file
};

}  // namespace sim
