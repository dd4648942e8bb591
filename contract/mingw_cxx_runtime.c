/*
 * What the C++ run-time linked statically into a 32-bit MinGW-w64 DLL would keep from every load,
 * taken away, so that a host may load and unload a C++ plug-in as often as it likes.
 *
 * - libgcc's registry of unwind tables guards its list with a lock whose semaphore it creates at the
 *   first registration, that is at every load, and never closes: a handle a load. A DLL has one
 *   table, .eh_frame, registered once by crtbegin.o before any call and withdrawn after the last, so
 *   the registry here holds that one table in a pointer and needs no lock. It defines every name of
 *   libgcc's registry that anything links against, so that libgcc's is not linked at all.
 * - libstdc++ allocates its emergency exception-memory pool as the DLL starts and frees it only
 *   through __gnu_cxx::__freeres: some 18 KB a load. It is released here when the DLL is unloaded by
 *   FreeLibrary, after the static destructors (crtbegin.o withdraws the table last). At process exit
 *   it stays: other threads may have been stopped anywhere, in the heap among other places, and the
 *   whole heap goes anyway.
 * - libstdc++ keeps each thread's exception state (the exceptions caught and not yet finished, the
 *   count of those thrown and not yet caught) in a thread_local variable, which MinGW emulates with
 *   a TLS slot and a lock taken at the first throw of each load and never given back. Here it is in
 *   the DLL's own TLS block instead, which the Windows loader makes for every thread and frees at
 *   unload: nothing to take, nothing to give back.
 *
 * The rest of the unwinder (unwind-dw2.o) asks _Unwind_Find_FDE for the frame description of each
 * return address it passes, as libgcc's registry answers it. Written so that it compiles as C and as
 * C++, in a plug-in of either language. Elsewhere (Linux, 64-bit or SJLJ Windows) it is empty.
 */
#if defined(_WIN32) && defined(__i386__) && defined(__GNUC__) && !defined(__USING_SJLJ_EXCEPTIONS__) && \
    !defined(__SEH__)

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What libgcc's unwinder passes to and gets from its registry: the bases of the encodings, which a
 * table registered without bases has as zero, and the start of the function the FDE covers. */
struct dwarf_eh_bases {
    void* tbase;
    void* dbase;
    void* func;
};

void __register_frame_info(const void* begin, void* object);
void* __deregister_frame_info(const void* begin);
const void* _Unwind_Find_FDE(void* pc, struct dwarf_eh_bases* bases);
void* __cxa_get_globals(void);
void* __cxa_get_globals_fast(void);

/* The C run-time's TLS directory (tlssup.c) and the index the loader gives the DLL's TLS block. */
extern const IMAGE_TLS_DIRECTORY _tls_used;
extern ULONG _tls_index;

/* libstdc++'s own release of the emergency pool; weak, so that a DLL without exception support does
 * not link the pool only to free it. Its assembler name is the C++ one, __gnu_cxx::__freeres(). */
void TamrixFreeExceptionPool(void) __asm__("__ZN9__gnu_cxx9__freeresEv") __attribute__((weak));

#ifdef __cplusplus
}
#endif

/* The DLL's .eh_frame while it is loaded; written before the first call and after the last. */
static const unsigned char* registeredFrames;
/* Set when FreeLibrary unloads the DLL, before its C run-time shuts down. */
static int unloading;

enum {
    kOmit = 0xFF,
    kUleb128 = 0x01,
    kUdata2 = 0x02,
    kUdata4 = 0x03,
    kUdata8 = 0x04,
    kSleb128 = 0x09,
    kSdata2 = 0x0A,
    kSdata4 = 0x0B,
    kSdata8 = 0x0C,
    kPcRelative = 0x10,
    kAligned = 0x50,
    kIndirect = 0x80,
};

/* A LEB128 number at *p, advancing *p past it: its bits, with *bits set to how many were read and
 * *last to the last byte, whose bit 6 is the sign of a signed number. */
static uintptr_t ReadLeb128(const unsigned char** p, unsigned* bits, unsigned char* last) {
    uintptr_t value = 0;
    unsigned shift = 0;
    unsigned char byte = 0;
    do {
        byte = *(*p)++;
        if (shift < 8 * sizeof value) {
            value |= (uintptr_t)(byte & 0x7F) << shift;
        }
        shift += 7;
    } while (byte & 0x80);
    *bits = shift;
    *last = byte;
    return value;
}

static uintptr_t ReadUleb128(const unsigned char** p) {
    unsigned bits = 0;
    unsigned char last = 0;
    return ReadLeb128(p, &bits, &last);
}

static intptr_t ReadSleb128(const unsigned char** p) {
    unsigned bits = 0;
    unsigned char last = 0;
    uintptr_t value = ReadLeb128(p, &bits, &last);
    if (bits < 8 * sizeof value && (last & 0x40)) {
        value |= ~(uintptr_t)0 << bits;
    }
    return (intptr_t)value;
}

/* Reads bytes unaligned, as the tables lay them out. */
static uint64_t ReadBytes(const unsigned char* p, unsigned size) {
    uint64_t value = 0;
    for (unsigned i = size; i > 0; --i) {
        value = (value << 8) | p[i - 1];
    }
    return value;
}

/* A value of a DWARF pointer encoding at *p, advancing *p past it; 0 for an encoding that a table
 * registered without bases cannot hold (relative to text, data or a function). */
static uintptr_t ReadEncoded(unsigned char encoding, const unsigned char** p) {
    const unsigned char* field = *p;
    uintptr_t value = 0;
    if (encoding == kAligned) {
        field = (const unsigned char*)(((uintptr_t)field + sizeof(void*) - 1) & ~(uintptr_t)(sizeof(void*) - 1));
        *p = field + sizeof(void*);
        return (uintptr_t)ReadBytes(field, sizeof(void*));
    }
    switch (encoding & 0x0F) {
        case 0x00:
            value = (uintptr_t)ReadBytes(field, sizeof(void*));
            *p = field + sizeof(void*);
            break;
        case kUleb128:
            value = ReadUleb128(p);
            break;
        case kSleb128:
            value = (uintptr_t)ReadSleb128(p);
            break;
        case kUdata2:
            value = (uintptr_t)ReadBytes(field, 2);
            *p = field + 2;
            break;
        case kSdata2:
            value = (uintptr_t)(intptr_t)(int16_t)ReadBytes(field, 2);
            *p = field + 2;
            break;
        case kUdata4:
        case kSdata4:
            value = (uintptr_t)(int32_t)ReadBytes(field, 4);
            *p = field + 4;
            break;
        case kUdata8:
        case kSdata8:
            value = (uintptr_t)ReadBytes(field, 8);
            *p = field + 8;
            break;
        default:
            return 0;
    }
    if (value == 0) {
        return 0;
    }
    switch (encoding & 0x70) {
        case 0x00:
            break;
        case kPcRelative:
            value += (uintptr_t)field;
            break;
        default:
            return 0;
    }
    if (encoding & kIndirect) {
        value = *(const uintptr_t*)value;
    }
    return value;
}

/* The encoding of the addresses in the FDEs of a CIE, from its augmentation. */
static unsigned char FdeEncoding(const unsigned char* cie) {
    const unsigned char* p = cie + 8; /* past the length and the CIE id */
    const unsigned char version = *p++;
    const char* augmentation = (const char*)p;
    while (*p != 0) {
        ++p;
    }
    ++p;
    if (augmentation[0] != 'z') {
        return 0x00; /* absolute addresses of pointer size */
    }
    ReadUleb128(&p); /* code alignment */
    ReadSleb128(&p); /* data alignment */
    if (version == 1) {
        ++p; /* return address column */
    } else {
        ReadUleb128(&p);
    }
    ReadUleb128(&p); /* length of the augmentation data */
    for (const char* letter = augmentation + 1; *letter != 0; ++letter) {
        if (*letter == 'R') {
            return *p;
        }
        if (*letter == 'P') {
            const unsigned char personality = *p++;
            ReadEncoded(personality & 0x7F, &p);
        } else if (*letter == 'L') {
            ++p;
        } else if (*letter != 'S' && *letter != 'B') {
            return kOmit; /* an augmentation not known here: its data cannot be skipped */
        }
    }
    return 0x00;
}

void __register_frame_info(const void* begin, void* object) {
    (void)object;
    registeredFrames = (const unsigned char*)begin;
}

void* __deregister_frame_info(const void* begin) {
    if ((const unsigned char*)begin == registeredFrames) {
        registeredFrames = NULL;
    }
    if (unloading && TamrixFreeExceptionPool != NULL) {
        TamrixFreeExceptionPool();
    }
    return NULL;
}

/* The FDE of the DLL's table that covers pc, found by walking the table: exceptions are rare, and a
 * sorted index would need memory and a lock of its own. */
const void* _Unwind_Find_FDE(void* pc, struct dwarf_eh_bases* bases) {
    const unsigned char* entry = registeredFrames;
    if (entry == NULL) {
        return NULL;
    }
    for (;;) {
        const uint32_t length = (uint32_t)ReadBytes(entry, 4);
        if (length == 0 || length == 0xFFFFFFFFu) {
            return NULL; /* the end of the table, or a 64-bit DWARF entry, which 32-bit tables lack */
        }
        const uint32_t cieOffset = (uint32_t)ReadBytes(entry + 4, 4);
        if (cieOffset != 0) {
            const unsigned char* cie = entry + 4 - cieOffset;
            const unsigned char encoding = FdeEncoding(cie);
            const unsigned char* p = entry + 8;
            if (encoding != kOmit) {
                const uintptr_t begin = ReadEncoded(encoding, &p);
                const uintptr_t range = ReadEncoded(encoding & 0x0F, &p);
                if (begin != 0 && (uintptr_t)pc - begin < range) {
                    bases->tbase = NULL;
                    bases->dbase = NULL;
                    bases->func = (void*)begin;
                    return entry;
                }
            }
        }
        entry += 4 + length;
    }
}

/* A thread's exception state as libstdc++ reads and writes it (__cxa_eh_globals). */
struct ExceptionGlobals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};

/* In the DLL's TLS block, between the C run-time's start and end markers (.tls and .tls$ZZZ): each
 * thread has its own copy, made by the loader from this one. */
__attribute__((section(".tls$TAMRIX"))) static struct ExceptionGlobals threadGlobals = {NULL, 0};

void* __cxa_get_globals_fast(void) {
    /* The thread's array of TLS blocks, one a module with a TLS directory: at fs:[0x2C] in the TEB. */
    char** blocks = NULL;
    __asm__("movl %%fs:0x2C, %0" : "=r"(blocks));
    const char* start = (const char*)_tls_used.StartAddressOfRawData;
    return blocks[_tls_index] + ((const char*)&threadGlobals - start);
}

void* __cxa_get_globals(void) {
    return __cxa_get_globals_fast();
}

/* Called by the loader for the DLL's notifications, before its entry point: only the unload by
 * FreeLibrary (reserved NULL) is of interest. */
static void NTAPI NoteUnload(PVOID module, DWORD reason, PVOID reserved) {
    (void)module;
    if (reason == DLL_PROCESS_DETACH && reserved == NULL) {
        unloading = 1;
    }
}

#ifdef __cplusplus
extern "C" {
#endif
/* After the C run-time's own callback (.CRT$XLC) in the DLL's TLS directory. */
__attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK TamrixNoteUnload = NoteUnload;
#ifdef __cplusplus
}
#endif

#endif
