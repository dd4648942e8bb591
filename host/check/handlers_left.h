// What a library may leave pointing into itself once it is unloaded, so that the next signal or
// unhandled exception jumps into memory that is gone: a signal handler (sigaction on Linux; on
// Windows the C run-times' signal table) and, on Windows, the unhandled-exception filter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/shared_library.h"

namespace tamrix::host::check {

// Made before a load, it takes the handlers as they are; told where the library lies while it is
// loaded, it says after the unload which handler points there still, and sets that one back (to
// the default, should it have pointed there before too).
class HandlersLeft {
public:
    HandlersLeft();
    void Loaded(const SharedLibrary& library);
    // "the handler of SIGUSR1", in words, with the others it left; empty when it left none.
    std::string AfterUnload();

private:
    struct Handler {
        int number;             // the signal, or -1 for the unhandled-exception filter
        std::size_t runTime;    // Windows: which C run-time's signal table
        std::uintptr_t before;  // where it pointed before the load
    };
    std::vector<Handler> before_;
    std::uintptr_t low_ = 0;  // the library's memory while it was loaded
    std::uintptr_t high_ = 0;
};

}  // namespace tamrix::host::check
