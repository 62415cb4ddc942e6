// Runs KESTREL.COM in a CPU emulator as if on the simulated PC: the program's
// IN and OUT instructions go to a sim::Machine (with the drive on its bus),
// its DOS and BIOS calls are served here over a host console, and files it
// creates are written to the current directory. Time is the machine's
// virtual time, as in kestrel-sim: only port accesses move it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/console/terminal.h"
#include "platform/sim/machine.h"

struct uc_struct;  // the emulator's engine (unicorn.h)

namespace dosrun {

struct RunnerConfig {
    std::vector<std::uint8_t> program;  // the .COM's bytes
    std::vector<std::string> args;      // the command line, without the name
    // An argument with a blank goes into the command tail in double quotes,
    // as a user types it for a program that takes quotes.
    bool quote_blank_arguments = false;
    unsigned memory_kb = 576;   // conventional memory from the PSP on
    bool v86 = false;           // pretend a memory manager runs DOS in V86 mode
    bool dead_timer2 = false;   // timer channel 2's clock gated off
    double wall_seconds = 600;  // guard against a hang of the emulated program
};

struct RunResult {
    int exit_status = -1;  // AL of INT 21h AH=4Ch, or -1 when the run failed
    std::string failure;   // why the emulation stopped without an exit
};

class ComRunner {
  public:
    ComRunner(const RunnerConfig& config, sim::Machine& machine, host::Terminal& console);
    ~ComRunner();
    ComRunner(const ComRunner&) = delete;
    ComRunner& operator=(const ComRunner&) = delete;

    RunResult run();

    // Called by the emulator's hooks.
    std::uint32_t port_read(std::uint32_t port, int size);
    void port_write(std::uint32_t port, int size, std::uint32_t value);
    void interrupt(std::uint32_t number);

  private:
    std::uint32_t reg(int id);
    void set_reg(int id, std::uint32_t value);
    void set_carry(bool carry);
    std::uint32_t linear(int segment_reg, std::uint32_t offset);
    std::string read_string(std::uint32_t address, char terminator, std::size_t limit);
    std::vector<std::uint8_t> read_memory(std::uint32_t address, std::size_t size);
    void write_memory(std::uint32_t address, const void* data, std::size_t size);

    void dos_service();
    void video_service();
    void console_output(const std::uint8_t* bytes, std::size_t size);
    void flush_output();
    void stop(const std::string& why);
    void keep_tick_count();

    RunnerConfig config_;
    sim::Machine& machine_;
    host::Terminal& console_;
    uc_struct* uc_ = nullptr;
    std::uint32_t tick_count_ = 0xFFFFFFFF;  // as last written at 0040:006C; none yet
    bool pending_cr_ = false;  // DOS text ends lines with CR LF: a CR waits for its LF
    std::map<std::uint16_t, std::FILE*> files_;
    std::uint16_t next_handle_ = 5;
    RunResult result_;
};

}  // namespace dosrun
