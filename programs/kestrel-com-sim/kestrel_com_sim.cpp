// kestrel-com-sim: KESTREL.COM itself, run in a CPU emulator on the same
// simulated PC and drive as kestrel-sim, with the same options and output
// (and the runner's own, com_sim_main.h).
#include "programs/kestrel-com-sim/com_sim_main.h"

int main(int argc, char** argv) {
    const dosrun::ComSimProgram program{
        "kestrel-com-sim", KESTREL_COM_PATH, {}, sim::sim_help_text};
    return dosrun::run_com_sim(argc, argv, program);
}
