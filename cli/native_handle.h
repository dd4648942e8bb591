// The system's own handle of an open file, pipe or console, as tamrix's I/O takes it.
#pragma once

namespace tamrix::cli {

#if defined(_WIN32)
using NativeHandle = void*;  // a HANDLE
#else
using NativeHandle = int;  // a file descriptor
#endif

}  // namespace tamrix::cli
