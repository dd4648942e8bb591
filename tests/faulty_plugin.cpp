// A plug-in that breaks the contract in one way on purpose, for the tests of tamrix and of its
// --check. TAMRIX_FAULT names the fault; each is built as a library of its own, TamrixPlugin<Fault>.
// Apart from its fault it keeps the contract: the result is a copy of the text.
#include <cstring>

#include "contract/plugin_contract.h"
#include "contract/result_buffer.h"

namespace {

enum class Fault {
    MissingExport,    // has no FreeBuffer
    WrongOrdinals,    // (Windows) the exports' ordinals in reverse order
    MovingTitle,      // GetTitle alternates between two texts
    NullForNull,      // ProcessBuffer(NULL) gives a block
    NotOnlyNul,       // the empty text gives "x"
    SharedResult,     // every result is one static block, overwritten by the next call
    CrashOnFreeNull,  // FreeBuffer(NULL) crashes
    CrashOnLongText,  // ProcessBuffer crashes on a text longer than 64 KiB
    NoResult,         // ProcessBuffer gives NULL for every text but the empty one
};
constexpr Fault kFault = Fault::TAMRIX_FAULT;

constexpr char kTitle[] = "Faulty plugin. Breaks one rule of the contract, for the tests.";
constexpr char kOtherTitle[] = "Faulty plugin. Another title.";

char sharedBlock[1 << 21];

char* SharedCopy(const char* text) {
    std::strncpy(sharedBlock, text, sizeof sharedBlock - 1);
    return sharedBlock;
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
    if (kFault == Fault::CrashOnLongText && std::strlen(text) > (1u << 16)) {
        __builtin_trap();
    }
    return kFault == Fault::SharedResult ? SharedCopy(text) : tamrix::contract::CopyToResultBuffer(text);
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
