// The program as a list of steps: the command line, the port, the command.
#include "busdriver/bus.h"
#include "kdisk/command_line.h"
#include "kdisk/commands.h"
#include "kdisk/exit_status.h"
#include "kdisk/kdisk.h"
#include "platform/platform.h"

static const char* const KDISK_VERSION = "kdisk 1.0";

// The command and option lists come from their own functions. The exit status lines are fixed text
// here and must follow the values the commands return.
static void print_help() {
    console_printf("kdisk [OPTIONS] PORT COMMAND [ARGUMENTS]\n");
    console_printf("Works a 1541 disk drive on its serial bus, through a parallel-port cable.\n");
    console_printf("PORT is the LPT number the cable is on, 1 to 4.\n\n");
    console_printf("Commands:\n");
    print_command_help();
    console_printf("\nOptions (anywhere before a \"--\"):\n");
    print_option_help();
    console_printf("\nNames go to the drive as typed: its patterns * and ? work; a name with\n");
    console_printf(", : = or a CR in it is refused (put a ? in the place of such a byte).\n");
    console_printf("\nExit status:\n");
    console_printf("  0  all done\n");
    console_printf("  1  usage, or an argument refused (by kdisk or by the drive)\n");
    console_printf("  2  no drive, or a bus failure before anything was done\n");
    console_printf("  3  done, but some sectors could not be read\n");
    console_printf("  4  stopped part-way (interrupted, or the bus failed)\n");
}

// Both bounds are inclusive: with least 1 and most 2, one or two arguments pass, and none or three
// are refused with a line on the error output.
static bool arguments_fit(const kdisk_command* command, int count) {
    if (count >= command->least && count <= command->most) return true;
    console_error_printf("kdisk: %s takes %s%s\n", command->name,
                         command->arguments[0] ? "the arguments " : "no arguments",
                         command->arguments);
    return false;
}

// Makes the same tests as kdisk_main up to the argument count, but without arguments_fit, which
// prints. The two must stay in step, or a start-up claims no port for a command that then runs.
// The command's own check is not asked, so a port can be returned for a run that is then refused.
int kdisk_port_to_claim(int argc, char** argv) {
    kdisk_command_line line;
    if (look_at_kdisk_command_line(argc, argv, &line) != COMMAND_LINE_RUN) return 0;
    const kdisk_command* command = find_command(line.command);
    if (!command || line.argument_count < command->least || line.argument_count > command->most)
        return 0;
    return line.options.port;
}

int kdisk_main(int argc, char** argv) {
    kdisk_command_line line;
    switch (read_kdisk_command_line(argc, argv, &line)) {
        case COMMAND_LINE_HELP:
            print_help();
            return KDISK_DONE;
        case COMMAND_LINE_VERSION:
            console_printf("%s\n", KDISK_VERSION);
            return KDISK_DONE;
        case COMMAND_LINE_REFUSED:
            return KDISK_REFUSED;
        case COMMAND_LINE_RUN:
            break;
    }
    const kdisk_command* command = find_command(line.command);
    if (!command) {
        console_error_printf("kdisk: no command '%s' (see --help)\n", line.command);
        return KDISK_REFUSED;
    }
    if (!arguments_fit(command, line.argument_count)) return KDISK_REFUSED;
    // A command may have no check. One that has it refuses here, before the port is touched, and
    // its result becomes the exit status: put turns down a path that is no regular file this way.
    // Nothing is handed on to run, so put builds its plan again there.
    if (command->check) {
        const int refused = command->check(line.options, line.arguments, line.argument_count);
        if (refused != KDISK_DONE) return refused;
    }

    // A zero from bus_init ends the run before any command can use the bus.
    if (bus_init(line.options.port, line.options.cable) == 0) {
        console_error_printf("kdisk: LPT%i has no port\n", line.options.port);
        return KDISK_NO_DRIVE;
    }
    // Every command may meet a drive busy with a long job (a file far down
    // a full directory, a sector it retries for 15 s): a sent byte waits
    // that out, and the drive's own answer is what is reported.
    bus_wait_for_jobs(true);
    return command->run(line.options, line.arguments, line.argument_count);
}
