/*
 * Keeps up to sixteen set-up PCs in a static table, each beside the driver globals that belong to
 * it. The first call for a PC runs bus_init on it and stores both; that call and later ones then
 * write the globals back and return a copy of the machine. The copy is not installed, so the
 * caller does that before it uses the driver. As the globals are shared, asking for another PC
 * ends the use of the last one.
 */
#include "fuzz/prepared_pc.h"

#include <array>
#include <cstring>
#include <memory>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzzed_machine.h"
#include "platform/sim/sim_platform.h"

namespace fuzz {

namespace {

// Every global of the driver (driver_state.h), as a fresh program has it
// after bus_init.
struct DriverState {
    std::uint16_t control_port, atn_mask, clk_mask, data_mask;
    std::uint8_t control_shadow, port_state, out_byte, out_pending, send_eoi, open_files;
    std::uint32_t timeout_count;
    bus_code status_code;
    file_slot file_table[FILE_TABLE_SIZE];

    static DriverState save() {
        // Matched to the fields by position: a new field takes the same place in both lists, and a
        // line in restore.
        DriverState s{::control_port,
                      ::atn_mask,
                      ::clk_mask,
                      ::data_mask,
                      ::control_shadow,
                      ::port_state,
                      ::out_byte,
                      ::out_pending,
                      ::send_eoi,
                      ::open_files,
                      ::timeout_count,
                      ::status_code,
                      {}};
        std::memcpy(s.file_table, ::file_table, sizeof s.file_table);
        return s;
    }
    void restore() const {
        ::control_port = control_port;
        ::atn_mask = atn_mask;
        ::clk_mask = clk_mask;
        ::data_mask = data_mask;
        ::control_shadow = control_shadow;
        ::port_state = port_state;
        ::out_byte = out_byte;
        ::out_pending = out_pending;
        ::send_eoi = send_eoi;
        ::open_files = open_files;
        ::timeout_count = timeout_count;
        ::status_code = status_code;
        std::memcpy(::file_table, file_table, sizeof file_table);
    }
};

struct Prepared {
    sim::Machine machine;
    DriverState driver;
};

Prepared prepare(std::uint8_t b) {
    // As a program starts: the driver's state all zero.
    DriverState{}.restore();
    sim::Machine machine(machine_for(b));
    sim::install_machine(&machine);
    require(bus_init(1, 1) == 0x37A, "no port");
    // Before the save, so a restored count is already cut and is not divided again.
    shorten_timeouts();
    // The machine installed is a local of this function, so its address is withdrawn before it
    // goes.
    sim::install_machine(nullptr);
    return {machine, DriverState::save()};
}

}  // namespace

sim::Machine prepared_pc(std::uint8_t b) {
    // machine_for reads the low four bits only.
    static std::array<std::unique_ptr<Prepared>, 16> prepared;
    // For example 0x35 and 0x05 share slot 5: 500 ns an access, 20 us an interrupt.
    std::unique_ptr<Prepared>& p = prepared[b & 15];
    if (!p) p = std::make_unique<Prepared>(prepare(b));
    p->driver.restore();
    return p->machine;
}

}  // namespace fuzz
