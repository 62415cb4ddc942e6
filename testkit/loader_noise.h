// A glitch aimed at the drive code's upload: DATA pulled for 0.6 ms in each
// load through the loader (100 ms after the drive's CPU is first seen in
// it, looked at every 50 us), so that every load it hits fails its check.
// `loads` limits how many it hits (0: all).
#pragma once

#include <cstdint>

#include "drive/bus/bus.h"
#include "drive/cbmdos/dos1541.h"
#include "drivecode/fastread_code.h"

namespace test {

class LoaderNoise {
  public:
    LoaderNoise(sim::Bus& bus, sim::Dos1541& dos, int loads = 0)
        : bus_(bus), dos_(dos), source_(bus.add_source()), loads_(loads) {
        look();
    }
    ~LoaderNoise() {
        bus_.cancel(next_);
        bus_.remove_source(source_);
    }
    LoaderNoise(const LoaderNoise&) = delete;
    LoaderNoise& operator=(const LoaderNoise&) = delete;

    int hits() const { return hits_; }

  private:
    bool in_loader() const {
        const std::uint16_t pc = dos_.board().cpu().pc;
        return dos_.board().running() && pc >= FASTREAD_LOADER_ADDRESS &&
               pc < FASTREAD_LOADER_ADDRESS + sizeof fastread_loader_code;
    }
    void look() {
        next_ = bus_.schedule_in(50'000, [this] {
            if (!dos_.board().running()) seen_ = false;
            if (in_loader() && !seen_ && (loads_ == 0 || hits_ < loads_)) {
                seen_ = true;
                bus_.schedule_in(100'000'000, [this] {
                    if (!in_loader()) return;
                    hits_++;
                    bus_.pull(source_, sim::Line::data, true);
                    bus_.schedule_in(600'000,
                                     [this] { bus_.pull(source_, sim::Line::data, false); });
                });
            }
            look();
        });
    }

    sim::Bus& bus_;
    sim::Dos1541& dos_;
    int source_;
    int loads_;
    sim::Bus::EventId next_ = 0;
    bool seen_ = false;
    int hits_ = 0;
};

}  // namespace test
