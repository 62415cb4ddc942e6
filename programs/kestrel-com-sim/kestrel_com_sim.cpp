// kestrel-com-sim: KESTREL.COM itself, run in a CPU emulator on the same
// simulated PC and drive as kestrel-sim, with the same options and output,
// and its own "--dos-" options from the same table (--help lists them).
#include "programs/kestrel-com-sim/com_sim_main.h"

int main(int argc, char** argv) {
    const dosrun::ComSimProgram program{"kestrel-com-sim", KESTREL_COM_PATH, {"kestrel-com-sim"},
                                        [] {
                                            return sim::sim_help_text(
                                                sim::SimProgram::kestrel_com_sim);
                                        }};
    return dosrun::run_com_sim(argc, argv, program);
}
