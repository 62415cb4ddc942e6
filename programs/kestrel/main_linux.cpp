// kestrel: KESTREL on this PC's own parallel port, under Linux.
#include <cstring>

#include "frontend/command_line.h"
#include "frontend/kestrel.h"
#include "programs/kestrel/real_port_main.h"

int main(int argc, char** argv) {
    // The way a Linux command is asked for its usage: KESTREL itself would
    // take "--help" for a port number and refuse it. Without arguments it
    // shows the usage.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        argc = 1;
    command_line args{};
    const bool runs_menu = read_command_line(argc, argv, &args) == COMMAND_LINE_OK;
    const realpc::RealPortProgram program{"kestrel", kestrel_main, runs_menu ? args.port : 0, 1};
    return realpc::run_on_real_port(argc, argv, program);
}
