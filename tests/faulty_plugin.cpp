// A plug-in that breaks the contract in one way on purpose, for the tests of tamrix and of its
// --check. TAMRIX_FAULT names the fault; each is built as a library of its own, TamrixPlugin<Fault>,
// and Good, which breaks nothing. Apart from its fault each keeps the contract: the result is a copy
// of the text. Faults that show only with a long text leave every other rule alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "contract/plugin_contract.h"
#include "contract/result_buffer.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

enum class Fault {
    Good,               // keeps the contract
    MissingExport,      // has no FreeBuffer
    WrongOrdinals,      // (Windows) the exports' ordinals in reverse order
    WrongRecordedName,  // (Windows) the export table records another library's name
    ExtraExport,        // exports a fourth function
    ForeignImport,      // (Windows) needs a DLL of its own beside the host
    Stdcall,            // (32-bit Windows) ProcessBuffer and FreeBuffer pop their own argument
    ExitAtLoad,         // the load ends the process with status 0
    CrashAtLoad,        // the load crashes
    CrashAtUnload,      // the unload crashes
    HangAtLoad,         // the load never ends
    NullTitle,          // GetTitle gives NULL
    MovingTitle,        // GetTitle alternates between two texts
    RewritesTitle,      // ProcessBuffer changes the title's text, which stays at the same place
    NullForNull,        // ProcessBuffer(NULL) gives a block
    NotOnlyNul,         // the empty text gives "x"
    WritesInput,        // writes into the input text, in its middle
    ReadsPastNul,       // reads the byte after the input's NUL
    ReturnsInput,       // returns the input pointer itself, and frees nothing
    SharedResult,       // every result is one static block, overwritten by the next call
    CrashOnFreeNull,    // FreeBuffer(NULL) crashes
    CrashOnLongText,    // ProcessBuffer crashes on a text longer than 64 KiB
    ExitOnLongText,     // ProcessBuffer ends the process with status 0 on a text longer than 64 KiB
    FakesVerdict,       // the same, after printing the line a passing rule's child reports
    HangOnLongText,     // ProcessBuffer never returns for a text longer than 64 KiB
    HangWithChild,      // the same, after starting a process that never ends either, whose process id
                        // it writes to the file $TAMRIX_PROBE_PID_FILE
    NoResult,           // ProcessBuffer gives NULL for every text but the empty one
};
constexpr Fault kFault = Fault::TAMRIX_FAULT;

constexpr char kTitle[] = "Faulty plugin. Breaks one rule of the contract, for the tests.";
constexpr char kOtherTitle[] = "Faulty plugin. Another title.";
constexpr std::size_t kLongText = 1 << 16;

char sharedBlock[1 << 21];
char rewrittenTitle[] = "Faulty plugin. A title that ProcessBuffer rewrites.";

char* SharedCopy(const char* text) {
    std::strncpy(sharedBlock, text, sizeof sharedBlock - 1);
    return sharedBlock;
}

[[noreturn]] void ExitQuietly() {
#if defined(_WIN32)
    ExitProcess(0);
#else
    _exit(0);
#endif
}

#if defined(TAMRIX_FAULT_HangWithChild)
// A process that waits for ever: on Windows the host program reading a pipe whose writing end it
// holds itself, elsewhere a fork that sleeps.
unsigned long StartEndlessProcess() {
#if defined(_WIN32)
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    CreatePipe(&read, &write, &inherit, 0);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t line[] = L"tamrix sql";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read;
    startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    CreateProcessW(program, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    return process.dwProcessId;
#else
    const pid_t child = fork();
    while (child == 0) {
        pause();
    }
    return static_cast<unsigned long>(child);
#endif
}
#endif

#if defined(TAMRIX_FAULT_ExitAtLoad) || defined(TAMRIX_FAULT_CrashAtLoad) || defined(TAMRIX_FAULT_HangAtLoad)
// Runs when the library loads, from the C run-time's start-up of the library.
__attribute__((constructor)) void AtLoad() {
    if constexpr (kFault == Fault::ExitAtLoad) {
        ExitQuietly();
    }
    while (kFault == Fault::HangAtLoad) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    __builtin_trap();
}
#endif

#if defined(TAMRIX_FAULT_CrashAtUnload)
__attribute__((destructor)) void AtUnload() {
    __builtin_trap();
}
#endif

#if defined(TAMRIX_FAULT_ForeignImport)
extern "C" __declspec(dllimport) int ProbeHelperValue(void);
#endif

char* Process(const char* text) {
    if (text == nullptr) {
        return kFault == Fault::NullForNull ? tamrix::contract::CopyToResultBuffer("") : nullptr;
    }
    const std::size_t length = std::strlen(text);
    if constexpr (kFault == Fault::RewritesTitle) {
        rewrittenTitle[0] = static_cast<char>(rewrittenTitle[0] == 'F' ? 'f' : 'F');
    }
    if constexpr (kFault == Fault::WritesInput) {
        *const_cast<volatile char*>(text + length / 2) = text[length / 2];
    }
    if constexpr (kFault == Fault::ReadsPastNul) {
        [[maybe_unused]] const volatile char after = text[length + 1];
    }
#if defined(TAMRIX_FAULT_ForeignImport)
    if (ProbeHelperValue() != 1) {
        return nullptr;
    }
#endif
    if (kFault == Fault::NotOnlyNul && *text == '\0') {
        return tamrix::contract::CopyToResultBuffer("x");
    }
    if (kFault == Fault::NoResult && *text != '\0') {
        return nullptr;
    }
    if (length > kLongText) {
        if constexpr (kFault == Fault::CrashOnLongText) {
            __builtin_trap();
        }
        if constexpr (kFault == Fault::FakesVerdict) {
            std::printf("\nverdict pass\n");
            std::fflush(stdout);
        }
        if constexpr (kFault == Fault::ExitOnLongText || kFault == Fault::FakesVerdict) {
            ExitQuietly();
        }
#if defined(TAMRIX_FAULT_HangWithChild)
        if (const char* file = std::getenv("TAMRIX_PROBE_PID_FILE")) {
            std::ofstream(file) << StartEndlessProcess() << "\n";
        }
#endif
        while (kFault == Fault::HangOnLongText || kFault == Fault::HangWithChild) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    if constexpr (kFault == Fault::ReturnsInput) {
        return const_cast<char*>(text);
    }
    return kFault == Fault::SharedResult ? SharedCopy(text) : tamrix::contract::CopyToResultBuffer(text);
}

[[maybe_unused]] void Free(char* buffer) {
    if (kFault == Fault::CrashOnFreeNull && buffer == nullptr) {
        __builtin_trap();
    }
    if (kFault != Fault::SharedResult && kFault != Fault::ReturnsInput) {
        tamrix::contract::ReleaseResultBuffer(buffer);
    }
}

}  // namespace

extern "C" {

TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void) {
    if constexpr (kFault == Fault::NullTitle) {
        return nullptr;
    }
    if constexpr (kFault == Fault::RewritesTitle) {
        return rewrittenTitle;
    }
    if constexpr (kFault == Fault::MovingTitle) {
        static unsigned calls = 0;
        return ++calls % 2 == 0 ? kOtherTitle : kTitle;
    }
    return kTitle;
}

#if defined(TAMRIX_FAULT_Stdcall)
// Exported as ProcessBuffer and FreeBuffer by the module-definition file, which maps the names.
char* __stdcall StdcallProcessBuffer(const char* text) {
    return Process(text);
}

void __stdcall StdcallFreeBuffer(char* buffer) {
    Free(buffer);
}
#else
TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text) {
    return Process(text);
}

#if !defined(TAMRIX_FAULT_MissingExport)
TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer) {
    Free(buffer);
}
#endif
#endif

#if defined(TAMRIX_FAULT_ExtraExport)
TAMRIX_EXPORT int TAMRIX_CALL ExtraFunction(void) {
    return 1;
}
#endif

}  // extern "C"
