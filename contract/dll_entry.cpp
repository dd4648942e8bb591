// The Windows entry routine of every plug-in: it reports success for each notification and does no
// work, so loading a plug-in starts nothing but the C run-time.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
