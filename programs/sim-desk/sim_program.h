// A program's main on the simulated desk: kestrel-sim and kdisk-sim are
// this with their own entry point. The options are read, the desk made, the
// program run on it with its own command line, and the desk closed.
#pragma once

#include <string>

#include "programs/sim-desk/sim_options.h"

namespace sim {

struct SimMain {
    const char* name;           // "kestrel-sim": in messages
    const char* argv0;          // the program's own name: "KESTREL"
    int (*entry)(int, char**);  // kestrel_main
    SimParseRules rules;        // how the command line is divided
    std::string (*help)();      // --help: the text to print
    // --help also runs the program with "--help" first (its own text).
    bool program_help = false;
    // Output that is no terminal goes out byte for byte as printed, not as
    // the PC screen's text (for a program whose output is data).
    bool output_as_printed = false;
};

int run_sim_program(int argc, char** argv, const SimMain& program);

}  // namespace sim
