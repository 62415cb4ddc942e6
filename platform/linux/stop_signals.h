// Ctrl-C and SIGTERM as a request to stop (platform_stop_requested()): the
// first one only sets the flag, so that a long job (kdisk's read) ends
// cleanly, with its files closed and the lines released. A second one goes
// to the handler that was there before (install_rest_on_signals: the port
// at rest, the program ended by the signal).
#pragma once

namespace realpc {

void install_stop_signals();
// Whether one came (platform_stop_requested() in this build).
bool stop_signal_seen();

}  // namespace realpc
