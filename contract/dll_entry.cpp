// The Windows entry routine of every plug-in: it reports success for each notification and does no
// work, so loading a plug-in starts nothing but the C run-time. When the host unloads a library
// that links the C++ run-time's exception support (the tests' fault-injection builds throw), that
// run-time's shut-down is finished here: its exception-memory pool, allocated as the library
// starts, is otherwise kept for the life of the process, one pool a load.
#include <windows.h>

namespace __gnu_cxx {
// libstdc++'s own release of the emergency exception pool; weak, so that a library without
// exception support does not link the pool (and the exception code with it) only to free it.
void __freeres() __attribute__((weak));
}  // namespace __gnu_cxx

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // A null `reserved` means FreeLibrary; at process exit the whole heap goes anyway, and other
    // threads may have stopped anywhere.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr && __gnu_cxx::__freeres != nullptr) {
        __gnu_cxx::__freeres();
    }
    return TRUE;
}
