#pragma once
// Ends the UI event loop cleanly when the desktop asks the program to end (SIGTERM at
// log-out, SIGINT from a terminal, SIGHUP when the terminal goes): the loop returns and
// the program's normal exit path runs (windows destroyed, logs flushed) instead of the
// process dying inside a signal handler.
namespace ui {

// Installs the handlers; call on the UI thread once the Qt application exists. Returns
// false (logging why) when they cannot be installed.
bool QuitEventLoopOnTerminationSignals();

// Ends the UI event loop with `exit_code`, as the program's own exit does: the loop returns
// and the normal exit path runs. Does nothing without a Qt application.
void QuitEventLoop(int exit_code);

}  // namespace ui
