// Runs a .COM on the host's own CPU through KVM, in real mode as DOS would:
// unlike an emulator, the CPU enforces real-mode segment limits, so an
// access past 64 KB faults unless the program lifted the limit. Interrupt
// vectors point at HLT stubs; the few DOS functions a test program needs
// are served at each stub's exit, and any other vector (a CPU exception
// among them) ends the run as a fault.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvmrun {

struct KvmResult {
    std::string unavailable;  // why KVM could not be used ("" when it ran)
    int exit_status = -1;     // INT 21h AH=4Ch
    std::string fault;        // why the run ended without an exit
    std::string out;          // standard output
    std::map<std::string, std::vector<std::uint8_t>> files;  // created files by name
};

KvmResult run_com(const std::vector<std::uint8_t>& program, unsigned memory_kb);

}  // namespace kvmrun
