// kdisk-sim: kdisk on a simulated PC with a simulated 1541 on its bus. The
// simulated PC's options are kestrel-sim's; every other argument, options
// included, is kdisk's own command line, in order.
#include <string>

#include "kdisk/kdisk.h"
#include "programs/sim-desk/sim_program.h"

namespace {

std::string help_text() {
    return "kdisk-sim [SIMULATED-PC OPTIONS] [OPTIONS] PORT COMMAND [ARGUMENTS]\n"
           "Runs kdisk (above) on a simulated PC with a simulated 1541 on its serial\n"
           "bus. The simulated PC's options may stand anywhere before a \"--\":\n" +
           sim::sim_option_help() +
           "Exit status: kdisk's own, or 2 when kdisk-sim cannot run as asked (an\n"
           "option, the disk, the trace, or standard output that cannot be written).\n";
}

}  // namespace

int main(int argc, char** argv) {
    sim::SimMain program{"kdisk-sim", "kdisk", kdisk_main, {"kdisk-sim", true}, help_text};
    program.program_help = true;
    program.output_as_printed = true;
    return sim::run_sim_program(argc, argv, program);
}
