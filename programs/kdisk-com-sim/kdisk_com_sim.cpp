// kdisk-com-sim: KDISK.COM itself, run in a CPU emulator on the same
// simulated PC and drive as kdisk-sim, with the same options and output
// (and the runner's own, com_sim_main.h).
#include <string>

#include "programs/kestrel-com-sim/com_sim_main.h"

namespace {

std::string help_text() {
    return "kdisk-com-sim [SIMULATED-PC OPTIONS] [OPTIONS] PORT COMMAND [ARGUMENTS]\n"
           "Runs KDISK.COM (above) in a CPU emulator on a simulated PC with a simulated\n"
           "1541. The simulated PC's options may stand anywhere before a \"--\":\n" +
           sim::sim_option_help(sim::SimProgram::kestrel_com_sim);
}

}  // namespace

int main(int argc, char** argv) {
    dosrun::ComSimProgram program{
        "kdisk-com-sim", KDISK_COM_PATH, {"kdisk-com-sim", true}, help_text};
    program.program_help = true;
    program.output_as_printed = true;
    program.quote_blank_arguments = true;
    return dosrun::run_com_sim(argc, argv, program);
}
