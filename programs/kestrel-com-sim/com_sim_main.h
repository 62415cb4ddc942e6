// A .COM program run in the CPU emulator on the simulated desk, with the
// simulated PC's options: kestrel-com-sim and kdisk-com-sim are this with
// their own .COM. The runner's own "--dos-" options are entries of the
// desk's option table (kestrel-com-sim's).
#pragma once

#include <string>

#include "programs/sim-desk/sim_options.h"

namespace dosrun {

struct ComSimProgram {
    const char* name;      // "kestrel-com-sim": in messages
    const char* com_path;  // the build's .COM
    sim::SimParseRules rules;  // its table is always kestrel-com-sim's
    std::string (*help)();  // --help: the text to print
    // --help also runs the .COM with "--help" first (its own text).
    bool program_help = false;
    // Output that is no terminal goes out byte for byte as printed.
    bool output_as_printed = false;
    // Arguments with blanks go to the program in double quotes.
    bool quote_blank_arguments = false;
};

int run_com_sim(int argc, char** argv, const ComSimProgram& program);

}  // namespace dosrun
