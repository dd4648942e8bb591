// Windows: the allocation watch's hold on a module's heap, by its import slots. A plug-in reaches
// its C run-time's heap through imports: msvcrt's or an older msvcr*.dll's malloc family (MinGW,
// Visual Studio before 2015), ucrtbase's or the api-ms-win-crt-heap set's (Visual Studio /MD,
// MinGW-UCRT), or, with a run-time linked in (Visual Studio /MT), KERNEL32's HeapAlloc,
// HeapReAlloc and HeapFree, which that run-time's malloc calls. Each slot is pointed at a stand-in
// that counts and refuses as the tally says and forwards to the function the slot held.
#pragma once

#include <string>

#include "allocation_tally.h"

namespace tamrix::host::check {

// Patches the import slots of the module whose image begins at `module` (its HMODULE); the tally
// the stand-ins keep, or null, with the reason in `error`, when the module imports no heap function
// the watch knows.
AllocationTally* WatchHeapImports(void* module, std::string& error);

}  // namespace tamrix::host::check
