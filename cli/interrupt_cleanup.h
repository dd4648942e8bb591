// An interrupted tamrix -i leaves nothing behind: SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C,
// Ctrl-Break and the closing of the console) remove the temporary file that is being written and
// end the process with 128 + the signal's number, as a shell reports a process the signal ended.
#pragma once

#include <filesystem>

namespace tamrix::cli {

// Installs the handlers for the rest of the run. Until one file is registered they only end the
// process, with the same status.
void CleanUpOnInterrupt();

// Runs the two steps that must not be cut by a handler: making the temporary file and naming it
// to the handlers, then renaming it and taking its name back. Each holds off the handlers while
// it runs (POSIX: the signals blocked; Windows: a lock the handler waits for).
class InterruptHold {
public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
};

// The file an interruption removes from now on; an empty path for none. Call it under an
// InterruptHold.
void RemoveOnInterrupt(const std::filesystem::path& temporary);

}  // namespace tamrix::cli
