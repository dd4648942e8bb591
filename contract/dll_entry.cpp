// The Windows entry routine of every plug-in: it reports success for each notification and does no
// work, so loading a plug-in starts nothing but the C run-time. When the host unloads the library,
// the statically linked C++ run-time's shut-down is finished here: its exception-memory pool,
// allocated as the library starts, is otherwise kept for the life of the process, one pool a load.
#include <windows.h>

namespace __gnu_cxx {
// libstdc++'s own release of the emergency exception pool.
void __freeres();
}  // namespace __gnu_cxx

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // A null `reserved` means FreeLibrary; at process exit the whole heap goes anyway, and other
    // threads may have stopped anywhere.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        __gnu_cxx::__freeres();
    }
    return TRUE;
}
