/*
 * A host in plain C99 that sees the contract only through the installed kit (its include folder
 * from pkg-config): plain_host LIBRARY TEXT loads the plug-in, prints its title on one line and
 * then the plug-in's result for TEXT. Exit status 1 when the library, an export or the result is
 * missing.
 */
#include <stdio.h>
#include <string.h>
#include <tamrix/plugin_contract.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

/* The address of an export, or null. Copied into a function pointer by the caller: ISO C has no
 * conversion from an object pointer to a function pointer. */
static void* Resolve(void* library, const char* name) {
#if defined(_WIN32)
    FARPROC function = GetProcAddress((HMODULE)library, name);
    void* address = NULL;
    memcpy(&address, &function, sizeof address);
    return address;
#else
    return dlsym(library, name);
#endif
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: plain_host LIBRARY TEXT\n");
        return 2;
    }
#if defined(_WIN32)
    void* library = (void*)LoadLibraryA(argv[1]);
#else
    void* library = dlopen(argv[1], RTLD_NOW);
#endif
    void* getTitle = library != NULL ? Resolve(library, "GetTitle") : NULL;
    void* processBuffer = library != NULL ? Resolve(library, "ProcessBuffer") : NULL;
    void* freeBuffer = library != NULL ? Resolve(library, "FreeBuffer") : NULL;
    if (getTitle == NULL || processBuffer == NULL || freeBuffer == NULL) {
        fprintf(stderr, "plain_host: %s is no plug-in\n", argv[1]);
        return 1;
    }
    TamrixGetTitleFn title;
    TamrixProcessBufferFn process;
    TamrixFreeBufferFn release;
    memcpy(&title, &getTitle, sizeof title);
    memcpy(&process, &processBuffer, sizeof process);
    memcpy(&release, &freeBuffer, sizeof release);

    char* result = process(argv[2]);
    if (result == NULL) {
        fprintf(stderr, "plain_host: no result\n");
        return 1;
    }
    printf("%s\n%s", title(), result);
    release(result);
    return 0;
}
