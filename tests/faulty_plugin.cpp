// A plug-in that breaks the contract in one way on purpose, for the tests of tamrix and of its
// --check. TAMRIX_FAULT names the fault; each is built as a library of its own, TamrixPlugin<Fault>,
// and Good, which breaks nothing.
// Apart from its fault it keeps the contract: the result is a copy of the text.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "contract/plugin_contract.h"
#include "contract/result_buffer.h"

namespace {

enum class Fault {
    Good,             // keeps the contract
    MissingExport,    // has no FreeBuffer
    WrongOrdinals,    // (Windows) the exports' ordinals in reverse order
    MovingTitle,      // GetTitle alternates between two texts
    NullForNull,      // ProcessBuffer(NULL) gives a block
    NotOnlyNul,       // the empty text gives "x"
    SharedResult,     // every result is one static block, overwritten by the next call
    CrashOnFreeNull,  // FreeBuffer(NULL) crashes
    CrashOnLongText,  // ProcessBuffer crashes on a text longer than 64 KiB
    NoResult,         // ProcessBuffer gives NULL for every text but the empty one
    // Faults that only show over many calls, loads or threads, or when the heap refuses:
    LeakPerCall,          // every ProcessBuffer keeps a block of its own
    LeakPerLoad,          // every load takes 1 MB that no unload gives back
    SlotPerLoad,          // every load takes a TLS index (Windows) or pthread key that it never frees
    SharedScratch,        // the text goes through one static scratch block on its way to the result
    UncheckedAllocation,  // writes through malloc's result without looking at it
    Quadratic,            // copies 2 KB at a time, and counts the lines copied so far before each part
    StuckAfterRefusal,    // once the heap has refused it, every later call gives NULL
    ShortOnRefusal,       // when the heap refuses the result, gives the text's first byte instead
    CrashOnRareBytes,     // crashes on a text with two bytes 0xFF in a row, which only fuzzing meets
    WriteOnRareBytes,     // on such a text, writes into the host's text before copying it
};
constexpr Fault kFault = Fault::TAMRIX_FAULT;

constexpr char kTitle[] = "Faulty plugin. Breaks one rule of the contract, for the tests.";
constexpr char kOtherTitle[] = "Faulty plugin. Another title.";

char sharedBlock[1 << 21];

char* SharedCopy(const char* text) {
    std::strncpy(sharedBlock, text, sizeof sharedBlock - 1);
    return sharedBlock;
}

// A leak checker at exit would only repeat what these faults do on purpose, and the host that
// loaded the probe would fail for it.
void LeaveToLeakChecker([[maybe_unused]] const void* block) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(block);
#endif
}

// The blocks kept; no call ever gives one back.
struct Kept {
    Kept* next;
    char bytes[56];
};
Kept* volatile kept = nullptr;

void KeepABlock() {
    auto* block = static_cast<Kept*>(std::malloc(sizeof(Kept)));
    if (block != nullptr) {
        std::memset(block, 0, sizeof(Kept));
        block->next = kept;
        kept = block;
        LeaveToLeakChecker(block);  // once written: the checker's call is taken to read the block
    }
}

// What the load-time faults take, at load, as a static object's constructor does.
struct TakenAtLoad {
    TakenAtLoad() {
        if constexpr (kFault == Fault::LeakPerLoad) {
            constexpr std::size_t kSize = 1 << 20;
            block = std::malloc(kSize);
            if (block != nullptr) {
                std::memset(block, 1, kSize);
                LeaveToLeakChecker(block);
            }
        } else if constexpr (kFault == Fault::SlotPerLoad) {
#if defined(_WIN32)
            TlsAlloc();
#else
            pthread_key_t key;
            pthread_key_create(&key, nullptr);
#endif
        }
    }
    void* block = nullptr;
};
[[maybe_unused]] const TakenAtLoad takenAtLoad;

// Byte by byte, so that calls on other threads overwrite the scratch block while this one copies.
char* ThroughScratch(const char* text) {
    const std::size_t length = std::min(std::strlen(text), sizeof sharedBlock - 1);
    volatile char* scratch = sharedBlock;
    for (std::size_t i = 0; i < length; ++i) {
        scratch[i] = text[i];
    }
    char* result = tamrix::contract::NewResultBuffer(length);
    for (std::size_t i = 0; result != nullptr && i < length; ++i) {
        result[i] = scratch[i];
    }
    return result;
}

// Copies the text, with the two ways of meeting a refusal that these faults break.
char* CopyAfterRefusals(const char* text) {
    static bool refused = false;
    if (kFault == Fault::StuckAfterRefusal && refused) {
        return nullptr;
    }
    char* result = tamrix::contract::CopyToResultBuffer(text);
    refused = refused || result == nullptr;
    if (kFault == Fault::ShortOnRefusal && result == nullptr) {
        result = tamrix::contract::CopyToResultBuffer(std::string_view(text, *text != '\0' ? 1 : 0));
    }
    return result;
}

char* UncheckedCopy(const char* text) {
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Before each part it copies, it counts the lines copied so far from the start again.
std::size_t volatile linesSoFar = 0;
char* QuadraticCopy(const char* text) {
    constexpr std::size_t kPart = 2048;
    const std::size_t length = std::strlen(text);
    char* result = tamrix::contract::NewResultBuffer(length);
    for (std::size_t done = 0; result != nullptr && done < length;) {
        linesSoFar = static_cast<std::size_t>(std::count(result, result + done, '\n'));
        const std::size_t next = std::min(done + kPart, length);
        std::memcpy(result + done, text + done, next - done);
        done = next;
    }
    return result;
}

}  // namespace

extern "C" {

TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void) {
    if constexpr (kFault == Fault::MovingTitle) {
        static unsigned calls = 0;
        return ++calls % 2 == 0 ? kOtherTitle : kTitle;
    }
    return kTitle;
}

TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text) {
    if (text == nullptr) {
        return kFault == Fault::NullForNull ? tamrix::contract::CopyToResultBuffer("") : nullptr;
    }
    if (kFault == Fault::NotOnlyNul && *text == '\0') {
        return tamrix::contract::CopyToResultBuffer("x");
    }
    if (kFault == Fault::NoResult && *text != '\0') {
        return nullptr;
    }
    if (const char* rare = std::strstr(text, "\xFF\xFF"); rare != nullptr) {
        if (kFault == Fault::CrashOnRareBytes) {
            __builtin_trap();
        }
        if (kFault == Fault::WriteOnRareBytes) {
            const_cast<char*>(rare)[0] = 'x';
        }
    }
    if (kFault == Fault::CrashOnLongText && std::strlen(text) > (1u << 16)) {
        __builtin_trap();
    }
    if constexpr (kFault == Fault::LeakPerCall) {
        KeepABlock();
    }
    switch (kFault) {
        case Fault::SharedResult:
            return SharedCopy(text);
        case Fault::SharedScratch:
            return ThroughScratch(text);
        case Fault::UncheckedAllocation:
            return UncheckedCopy(text);
        case Fault::Quadratic:
            return QuadraticCopy(text);
        case Fault::StuckAfterRefusal:
        case Fault::ShortOnRefusal:
            return CopyAfterRefusals(text);
        default:
            return tamrix::contract::CopyToResultBuffer(text);
    }
}

#if !defined(TAMRIX_FAULT_MissingExport)
TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer) {
    if (kFault == Fault::CrashOnFreeNull && buffer == nullptr) {
        __builtin_trap();
    }
    if (kFault != Fault::SharedResult) {
        tamrix::contract::ReleaseResultBuffer(buffer);
    }
}
#endif

}  // extern "C"
