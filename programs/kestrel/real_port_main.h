// A program's main on this PC's own parallel port under Linux: kestrel and
// kdisk are this with their own entry point. The start-up claims the port
// and gives up the rights, the PC is made over the port, every way out puts
// the port's lines at rest and the terminal back, and the program runs.
#pragma once

namespace realpc {

struct RealPortProgram {
    const char* name;           // "kestrel": the messages' first word
    int (*entry)(int, char**);  // kestrel_main
    int lpt;                    // the LPT its command line asks for; 0: it will not touch the port
    int failure_status;         // the exit status when the start-up fails
    // Output that is no terminal goes out byte for byte as printed, not as
    // the PC screen's text (for a program whose output is data).
    bool output_as_printed = false;
};

int run_on_real_port(int argc, char** argv, const RealPortProgram& program);

}  // namespace realpc
