// kdisk: kdisk on this PC's own parallel port, under Linux, with kestrel's
// start-up, rights and signal handling.
#include "kdisk/exit_status.h"
#include "kdisk/kdisk.h"
#include "programs/kestrel/real_port_main.h"

int main(int argc, char** argv) {
    // A port that cannot be had is a bus that cannot be reached: nothing was done.
    realpc::RealPortProgram program{"kdisk", kdisk_main, kdisk_port_to_claim(argc, argv),
                                    KDISK_NO_DRIVE};
    program.output_as_printed = true;
    return realpc::run_on_real_port(argc, argv, program);
}
