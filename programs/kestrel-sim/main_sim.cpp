// kestrel-sim: KESTREL on a simulated PC with a simulated 1541 on its bus.
#include "frontend/kestrel.h"
#include "programs/sim-desk/sim_program.h"

int main(int argc, char** argv) {
    sim::SimMain program{"kestrel-sim", "KESTREL", kestrel_main, {}, [] { return sim::sim_help_text(); }};
    return sim::run_sim_program(argc, argv, program);
}
