/* A plug-in in plain C that keeps the contract, built as plug-in authors with other tools build
 * theirs, for the tests of tamrix --check. TAMRIX_PROBE names the build: Ucrt links the Universal C
 * run-time's ucrtbase.dll and nothing else, with an entry routine of its own and no MinGW start-up
 * code (MinGW-UCRT), UcrtApiSet the same through its API set, api-ms-win-crt-*.dll (Visual
 * Studio's /MD); KernelHeap takes its blocks from the process heap through
 * KERNEL32's HeapAlloc and HeapFree, as the malloc of a run-time linked into the DLL does (Visual
 * Studio's /MT). On Linux both are the plain C build. */
#include <stdlib.h>
#include <string.h>

#include "contract/plugin_contract.h"

#if defined(_WIN32)
#include <windows.h>

BOOL WINAPI DllEntry(HINSTANCE instance, DWORD reason, LPVOID reserved);
BOOL WINAPI DllEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
#endif

static void* Allocate(size_t size) {
#if defined(_WIN32) && defined(TAMRIX_PROBE_KernelHeap)
    return HeapAlloc(GetProcessHeap(), 0, size);
#else
    return malloc(size);
#endif
}

static void Release(void* block) {
#if defined(_WIN32) && defined(TAMRIX_PROBE_KernelHeap)
    if (block != NULL) {
        HeapFree(GetProcessHeap(), 0, block);
    }
#else
    free(block);
#endif
}

TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void) {
    return "Faulty plugin. Breaks nothing: plain C on a C run-time of its own, for the tests.";
}

TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text) {
    if (text == NULL) {
        return NULL;
    }
    const size_t length = strlen(text);
    char* result = (char*)Allocate(length + 1);
    if (result != NULL) {
        memcpy(result, text, length + 1);
    }
    return result;
}

TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer) {
    Release(buffer);
}
