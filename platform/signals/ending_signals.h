// What a host program does before a signal ends it: one ordered list of
// "on ending" actions (release the drive's lines, give the terminal its
// settings back), each registered by the module that needs it, in any
// order. While the list holds an action, SIGINT, SIGQUIT, SIGTERM, SIGHUP
// and SIGPIPE run the list and then end the program by the same signal, as
// it would have ended without a handler; once the list is empty again, the
// signals' own dispositions from before come back.
#pragma once

#include <signal.h>

namespace host {

// The signals that end the program: Ctrl-C, Ctrl-\, kill, a closed
// terminal, output into a pipe whose reader has gone.
constexpr int ending_signal_list[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

// Where an action stands in the list, whoever registered first: the lines
// go before the terminal, so that a drive is never left held while the
// program still works on its way out.
enum class EndingStep { release_lines, restore_terminal };

// Makes async-signal-safe calls only; it may run at any moment while it is
// registered.
using EndingAction = void (*)();

// Adds `action` at `step` (after the actions already there for that step);
// one already in the list stays where it is. False when the list is full.
bool add_ending_action(EndingStep step, EndingAction action);
// Takes `action` out of the list; the others stay.
void remove_ending_action(EndingAction action);

}  // namespace host
