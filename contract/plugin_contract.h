/*
 * The face every Tamrix plug-in shows its host: three plain C functions.
 *
 * A host loads the library, resolves the three names below and then:
 *   - calls GetTitle whenever it wants the plug-in's name;
 *   - for each text, calls ProcessBuffer, uses the result, and hands it back to FreeBuffer of the
 *     same library.
 *
 * Texts are runs of 8-bit bytes ended by NUL. No code page is assumed and nothing is converted.
 * There are no error codes: a null pointer is the only way of saying that there is no result.
 */
#ifndef TAMRIX_PLUGIN_CONTRACT_H
#define TAMRIX_PLUGIN_CONTRACT_H

#ifdef __cplusplus
extern "C" {
#endif

/* C calling convention on every platform: the caller removes the arguments. */
#if defined(_WIN32)
#define TAMRIX_CALL __cdecl
#else
#define TAMRIX_CALL
#endif

/* The exports of every plug-in, undecorated, in the order of their ordinals: X(name, ordinal).
 * A plug-in's module-definition file (Windows: these ordinals, and the library's own file name as
 * the recorded name) or version script (Linux) is written from this list, by tamrix_add_plugin of
 * the CMake package, and the checks read it. A plug-in exports these three and nothing else. */
#define TAMRIX_EXPORT_LIST(X) \
    X(FreeBuffer, 1)          \
    X(GetTitle, 2)            \
    X(ProcessBuffer, 3)

/* The longest result a plug-in may return, in bytes before its NUL: with the NUL it is the largest
 * object a 32-bit host can hold (2^31 - 1 bytes). */
#define TAMRIX_LONGEST_RESULT 0x7FFFFFFEu

/* Plug-in sources define TAMRIX_BUILDING_PLUGIN (tamrix_add_plugin does); a host sees plain
 * declarations. tamrix_add_plugin also defines TAMRIX_EXPORTS_LISTED: then the module-definition
 * file or version script it writes from the list above decides alone what the library exports, the
 * same on Windows as on Linux, and a function of the sources marked TAMRIX_EXPORT but not listed
 * stays inside. Built otherwise, every TAMRIX_EXPORT function is exported, on both. */
#if !defined(TAMRIX_BUILDING_PLUGIN)
#define TAMRIX_EXPORT
#elif defined(_WIN32) && defined(TAMRIX_EXPORTS_LISTED)
#define TAMRIX_EXPORT
#elif defined(_WIN32)
#define TAMRIX_EXPORT __declspec(dllexport)
#else
#define TAMRIX_EXPORT __attribute__((visibility("default")))
#endif

/* Returns the plug-in's title: static, NUL-terminated, never null, the same pointer on every call,
 * valid while the library stays loaded. The host neither frees nor modifies it. Any thread, any time. */
TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void);

/* Transforms the NUL-terminated text and returns a new block holding the result followed by one NUL,
 * allocated exactly output length + 1 bytes from the library's own heap. The input is only read, and
 * only during the call. The result belongs to the caller until it is passed to this library's
 * FreeBuffer; later calls never touch it. Returns null for a null text (allocating nothing) and when
 * the result cannot be made: the heap refuses it, or it would be longer than 2^31 - 2 bytes, the
 * most that a 32-bit host can hold with its NUL. That limit holds on every platform, and a result
 * over it is refused before any of it is written. Calls may overlap on any threads. */
TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text);

/* Releases a block returned by ProcessBuffer of this same library; null is ignored. Results may be
 * released in any order, from any thread, but each exactly once. */
TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer);

/* The same three functions as a host resolves them. */
typedef const char*(TAMRIX_CALL* TamrixGetTitleFn)(void);
typedef char*(TAMRIX_CALL* TamrixProcessBufferFn)(const char* text);
typedef void(TAMRIX_CALL* TamrixFreeBufferFn)(char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* TAMRIX_PLUGIN_CONTRACT_H */
