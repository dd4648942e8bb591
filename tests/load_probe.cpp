// A plug-in that takes one thing at every load and never gives it back, for the load-cycle tests:
// TAMRIX_PROBE names what, each built as a library of its own, TamrixPlugin<Probe>. Apart from
// that it keeps the contract: the result is a copy of the text.
#include "contract/plugin_contract.h"
#include "contract/result_buffer.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __lsan_ignore_object(const void* block);
#endif

namespace {

enum class Probe {
    TlsPerLoad,     // a TLS index (Windows) or pthread key per load
    HeapPerLoad,    // a block of 64 KiB per load
    HandlePerLoad,  // an event handle (Windows) or a descriptor of /dev/null per load
    ThreadPerLoad,  // a thread that waits for ever, started at every load
};
constexpr Probe kProbe = Probe::TAMRIX_PROBE;

constexpr char kTitle[] = "Probe plugin. Keeps something from every load, for the tests.";

// A probe's thread runs in the system's own code, which stays when the probe is unloaded: Sleep
// has the form of a thread routine, and pause ignores the argument it is given.
#if defined(_WIN32)
void TakeOne() {
    if constexpr (kProbe == Probe::TlsPerLoad) {
        TlsAlloc();
    } else if constexpr (kProbe == Probe::HandlePerLoad) {
        CreateEventW(nullptr, TRUE, FALSE, nullptr);
    } else if constexpr (kProbe == Probe::ThreadPerLoad) {
        const auto sleep = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(&Sleep));
        CloseHandle(CreateThread(nullptr, 0, sleep, reinterpret_cast<void*>(INFINITE), 0, nullptr));
    }
}
#else
void TakeOne() {
    if constexpr (kProbe == Probe::TlsPerLoad) {
        pthread_key_t key;
        pthread_key_create(&key, nullptr);
    } else if constexpr (kProbe == Probe::HandlePerLoad) {
        open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else if constexpr (kProbe == Probe::ThreadPerLoad) {
        pthread_t thread;
        const auto wait = reinterpret_cast<void* (*)(void*)>(reinterpret_cast<void*>(&pause));
        if (pthread_create(&thread, nullptr, wait, nullptr) == 0) {
            pthread_detach(thread);
        }
    }
}
#endif

// The blocks are kept on purpose: LeakSanitizer is told so, and they still count as allocated.
void KeepOnPurpose([[maybe_unused]] const void* block) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(block);
#endif
}

// Where the block of each load is kept: written, so that it cannot be left out.
void* volatile heldBlock = nullptr;

struct TakenAtLoad {
    TakenAtLoad() {
        if constexpr (kProbe == Probe::HeapPerLoad) {
            if (void* block = std::malloc(1 << 16)) {
                heldBlock = std::memset(block, 1, 1 << 16);
                KeepOnPurpose(block);
            }
        } else {
            TakeOne();
        }
    }
};
const TakenAtLoad takenAtLoad;

}  // namespace

extern "C" {

TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void) {
    return kTitle;
}

TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text) {
    return text == nullptr ? nullptr : tamrix::contract::CopyToResultBuffer(text);
}

TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer) {
    tamrix::contract::ReleaseResultBuffer(buffer);
}

}  // extern "C"
