// Everything on the simulated desk: the PC, the cable, the drive with its
// disk, and the bus trace, made from kestrel-sim's options.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drive/bus/vcd_trace.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/engine/drive1541.h"
#include "drive/faults/drive_power.h"
#include "drive/faults/line_glitches.h"
#include "drive/faults/stuck_line.h"
#include "platform/sim/machine.h"
#include "programs/sim-desk/sim_options.h"

namespace sim {

class Desk {
  public:
    // Null, with a one-line reason in `error`, if something named in the
    // options cannot be had (a disk image, the trace file) or the trace
    // would overwrite the disk image. Inputs are checked before the trace
    // file is opened. The options are taken as parse_sim_options checked
    // them.
    static std::unique_ptr<Desk> make(const SimOptions& options, std::string& error);
    ~Desk();

    Machine& machine() { return machine_; }
    // Brings the bus up to the PC's time, closes the trace and saves the
    // disk as written (--save-disk); false, with the reason in `error`, if
    // the trace or the disk could not be written in full.
    bool finish(std::string& error);
    // The drive's DOS; null with --no-drive.
    Dos1541* dos() { return dos_.get(); }

    // The faults of the options go away now: glitches stop, broken devices
    // leave the bus, a drive without power is switched on (its self-test
    // follows). The disk and the drive's timing stay as they are.
    void clear_faults();
    // The drive's power switch; null with --no-drive.
    DrivePower* drive_power() { return power_.get(); }

  private:
    explicit Desk(const SimOptions& options);

    Machine machine_;
    std::string trace_path_;
    std::string save_disk_path_;
    std::unique_ptr<VcdTrace> trace_;  // made first: it sees every change
    std::unique_ptr<Dos1541> dos_;
    std::unique_ptr<DrivePower> power_;
    std::vector<std::unique_ptr<StuckLine>> stuck_lines_;
    std::vector<std::unique_ptr<LineGlitches>> glitches_;
};

}  // namespace sim
