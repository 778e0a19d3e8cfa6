#pragma once
// How a stand-in service is told to end: SIGTERM and SIGINT write a byte to a pipe, which the
// service watches (StopSignalFd in its own poll loop) or waits on (WaitForStop on a thread of
// its own). SIGPIPE is ignored: a client may vanish while its reply is being written.
// Process-wide, as signal handlers are: InstallStopSignals once, at the start of main.
#include <string>

namespace standin {

// False with the cause when the pipe cannot be made.
bool InstallStopSignals(std::string* error);
// Readable once an end was asked for.
int StopSignalFd();
// Blocks until an end is asked for.
void WaitForStop();
// Asks for the end as a signal would (for a service whose serving ended by itself).
void RequestStop();

}  // namespace standin
