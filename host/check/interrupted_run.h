// A run of checks' children that is interrupted ends them all: SIGINT, SIGTERM and SIGHUP (on
// Windows Ctrl-C, Ctrl-Break and the closing of the console) kill every child with what it started,
// remove the run's folder with all it holds, and end tamrix with 128 + the signal's number, as a
// shell reports a process the signal ended. A child dies with its parent anyway (child.cpp).
#pragma once

namespace tamrix::host::check {

// From now on, for the rest of the process. A signal that was ignored when tamrix started (nohup,
// a background job) stays ignored. Once a process; later calls do nothing.
void EndRunOnInterrupt();

}  // namespace tamrix::host::check
