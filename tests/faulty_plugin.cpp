// A plug-in that breaks the contract in one way on purpose, for the tests of tamrix and of its
// --check. TAMRIX_FAULT names the fault; each is built as a library of its own, TamrixPlugin<Fault>,
// and Good, which breaks nothing. Apart from its fault each keeps the contract: the result is a copy
// of the text. Faults that show only with a long text leave every other rule alone.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "contract/plugin_contract.h"
#include "contract/result_buffer.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// The system's own sleep: on Windows std::this_thread's would link winpthreads into the probe, which
// keeps a handle and a heap block a load, a fault the probe is not about.
void SleepFor(unsigned milliseconds) {
#if defined(_WIN32)
    Sleep(milliseconds);
#else
    usleep(milliseconds * 1000);
#endif
}

void SleepASecond() {
    SleepFor(1000);
}

// Tells the test that the call has begun, then waits for its word to go on.
[[maybe_unused]] void WaitForTheTest() {
    const char* dir = std::getenv("TAMRIX_PROBE_DIR");
    if (dir == nullptr || *dir == '\0') {
        return;
    }
    // C strings: the C++ run-time's would keep a handle a load on Windows, a fault of its own.
    char started[4096], go[4096];
    std::snprintf(started, sizeof started, "%s/started", dir);
    std::snprintf(go, sizeof go, "%s/go", dir);
    if (FILE* out = std::fopen(started, "w")) {
        std::fclose(out);
    }
    for (int tries = 0; tries < 6000; ++tries) {
        if (FILE* in = std::fopen(go, "r")) {
            std::fclose(in);
            return;
        }
        SleepFor(10);
    }
}

enum class Fault {
    Good,               // keeps the contract
    MissingExport,      // has no FreeBuffer
    WrongOrdinals,      // (Windows) the exports' ordinals in reverse order
    WrongRecordedName,  // (Windows) the export table records another library's name
    ExtraExport,        // exports a fourth function
    ForeignImport,      // (Windows) needs a DLL of its own beside the host
    Stdcall,            // (32-bit Windows) ProcessBuffer and FreeBuffer pop their own argument
    Fastcall,           // (32-bit Windows) ProcessBuffer and FreeBuffer take their argument in ECX
    ExitAtLoad,         // the load ends the process with status 0
    CrashAtLoad,        // the load crashes
    CrashAtUnload,      // the unload crashes
    HangAtLoad,         // the load never ends
    NullTitle,          // GetTitle gives NULL
    MovingTitle,        // GetTitle alternates between two texts
    TitleChangesLate,   // GetTitle gives one text for its first four calls and another from then on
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
    WaitsOnLongText,    // on a text longer than 64 KiB, makes the file $TAMRIX_PROBE_DIR/started and
                        // waits (at most a minute) for $TAMRIX_PROBE_DIR/go before it reads the text
    // Faults that only show over many calls, loads or threads, or when the heap refuses:
    LeakPerCall,            // every ProcessBuffer keeps a block of its own
    LeakOnLongText,         // on a text of 1 KB to 1 MB, keeps a copy of it, which no call gives back
    MapsPerCall,            // every ProcessBuffer maps 64 KB (mmap, VirtualAlloc) that it never gives back
    KeepsStrdup,            // every ProcessBuffer keeps a copy of the text from the C run-time's strdup,
                            // which on Windows allocates inside the run-time, past the plug-in's imports
    ChecksFirst300,         // copies the text in 64-byte pieces, a block each, and tests only the first
                            // 300 blocks of a call for NULL
    LeakPerLoad,            // every load takes 1 MB that no unload gives back
    MapsPerLoad,            // every load maps 256 KB that no unload gives back
    LeavesSignalHandler,    // every load sets a handler of SIGTERM (signal()) that no unload takes back
    LeavesExceptionFilter,  // every load sets a crash handler that no unload takes back: on Windows the
                            // unhandled-exception filter, on Linux a SIGSEGV handler (sigaction)
    ClosesDescriptors,      // every load closes descriptors 3 to 63 (on Windows the handles of files and
                            // pipes among 4 to 252), which the host opened
    SlotPerLoad,            // every load takes a TLS index (Windows) or pthread key that it never frees
    SharedScratch,          // the text goes through one static scratch block on its way to the result
    UncheckedAllocation,    // writes through malloc's result without looking at it
    Quadratic,              // copies 2 KB at a time, and counts the lines copied so far before each part
    SleepsQuadratic,        // copies, then sleeps for a time that grows with the square of the text's length
    CheapNowAndThen,        // the same, but every fifth call on a text longer than 1 MB only copies
    RemembersTexts,         // the same as SleepsQuadratic, but a text met before (it keeps four) only copies
    YieldsToItsWorker,      // makes the result as Quadratic does, on Linux that of a text longer than 2 MB
                            // on a thread of its own, waiting for it by yielding the processor
    StuckAfterRefusal,      // once the heap has refused it, every later call gives NULL
    ShortOnRefusal,         // when the heap refuses the result, gives the text's first byte instead
    CrashOnRareBytes,       // crashes on a text with two bytes 0xFF in a row, which only fuzzing meets
    WriteOnRareBytes,       // on such a text, writes into the host's text before copying it
    // Keeps the contract, but looks slow at first:
    BusyAtFirst,  // each of its first four calls on a text longer than 1 MB waits 50 ms before it copies,
                  // as a call can that a busy machine slows in ways a clock cannot tell from its own cost
    // Keeps the contract, with results from an allocator of its own, which no heap watch sees:
    OwnAllocator,  // each result is memory mapped for it (mmap, VirtualAlloc), given back by FreeBuffer
    // Keep the contract, slowly, each call waiting a time in proportion to its text:
    SlowLinear,      // 2 us a byte, 0.5 MB/s, a thousand times slower than ours
    VerySlowLinear,  // 50 us a byte, 20 KB/s, too slow for the rules that send megabytes
};
constexpr Fault kFault = Fault::TAMRIX_FAULT;

constexpr char kTitle[] = "Faulty plugin. Breaks one rule of the contract, for the tests.";
constexpr char kOtherTitle[] = "Faulty plugin. Another title.";
constexpr std::size_t kLongText = 1 << 16;
constexpr std::size_t kBusyText = 1 << 20;
int busyCallsLeft = 4;

char sharedBlock[1 << 21];
char rewrittenTitle[] = "Faulty plugin. A title that ProcessBuffer rewrites.";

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

// Memory fresh from the system, never touched, so that a probe that keeps it costs no real memory.
char* MapPages(std::size_t size) {
#if defined(_WIN32)
    return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
#endif
}

void UnmapPages(char* pages, [[maybe_unused]] std::size_t size) {
#if defined(_WIN32)
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, size);
#endif
}

// A result in pages of its own: the mapping's size, then the text, so that FreeBuffer knows what to
// give back.
constexpr std::size_t kOwnHeader = 16;
char* OwnCopy(const char* text) {
    const std::size_t size = kOwnHeader + std::strlen(text) + 1;
    char* pages = MapPages(size);
    if (pages == nullptr) {
        return nullptr;
    }
    std::memcpy(pages, &size, sizeof size);
    std::memcpy(pages + kOwnHeader, text, size - kOwnHeader);
    return pages + kOwnHeader;
}

void OwnFree(char* result) {
    if (result != nullptr) {
        std::size_t size = 0;
        std::memcpy(&size, result - kOwnHeader, sizeof size);
        UnmapPages(result - kOwnHeader, size);
    }
}

void OnSignal(int) {}

#if defined(_WIN32)
LONG WINAPI OnException(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}
#else
void OnCrash(int, siginfo_t*, void*) {}
#endif

// Sets the handler the fault leaves behind.
void SetHandler() {
    if constexpr (kFault == Fault::LeavesSignalHandler) {
        std::signal(SIGTERM, OnSignal);
    } else {
#if defined(_WIN32)
        SetUnhandledExceptionFilter(OnException);
#else
        struct sigaction action {};
        action.sa_sigaction = OnCrash;
        action.sa_flags = SA_SIGINFO;
        sigaction(SIGSEGV, &action, nullptr);
#endif
    }
}

// As a library that means to close what it inherited does, by number, with no regard to its owner.
// On Windows only handles of files and pipes, as a plug-in that closes what it takes for its own
// files does: closing every handle closes the system's own objects as well, which Wine's server did
// not survive on two busy cores, and every process of the prefix then hung.
void CloseWhatTheHostOpened() {
#if defined(_WIN32)
    for (std::uintptr_t value = 4; value <= 252; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        if (GetFileType(handle) != FILE_TYPE_UNKNOWN) {
            CloseHandle(handle);
        }
    }
#else
    for (int descriptor = 3; descriptor < 64; ++descriptor) {
        close(descriptor);
    }
#endif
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
        } else if constexpr (kFault == Fault::ClosesDescriptors) {
            CloseWhatTheHostOpened();
        } else if constexpr (kFault == Fault::LeavesSignalHandler || kFault == Fault::LeavesExceptionFilter) {
            SetHandler();
        } else if constexpr (kFault == Fault::MapsPerLoad) {
            block = MapPages(std::size_t{256} * 1024);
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

// A copy of the text in 64-byte pieces, a block each, of which only the first 300 are tested.
char* CopyInPieces(const char* text) {
    constexpr std::size_t kPiece = 64;
    constexpr std::size_t kTested = 300;
    const std::size_t length = std::strlen(text);
    const std::size_t count = (length + kPiece - 1) / kPiece;
    auto** pieces = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
    if (pieces == nullptr) {
        return nullptr;
    }
    bool failed = false;
    for (std::size_t i = 0; i < count; ++i) {
        pieces[i] = static_cast<char*>(std::malloc(kPiece));
        if (pieces[i] == nullptr && i < kTested) {
            failed = true;
            break;
        }
        std::memcpy(pieces[i], text + i * kPiece, std::min(kPiece, length - i * kPiece));
    }
    char* result = failed ? nullptr : tamrix::contract::NewResultBuffer(length);
    for (std::size_t i = 0; i < count; ++i) {
        if (result != nullptr) {
            std::memcpy(result + i * kPiece, pieces[i], std::min(kPiece, length - i * kPiece));
        }
        std::free(pieces[i]);
    }
    std::free(pieces);
    return result;
}

// Blocks kept by the faults that keep something a call, never freed.
void KeepCallsBlock(const char* text, std::size_t length) {
    if (kFault == Fault::LeakOnLongText && length > 1024 && length <= (std::size_t{1} << 20)) {
        LeaveToLeakChecker(tamrix::contract::CopyToResultBuffer(text));
    }
    if (kFault == Fault::MapsPerCall) {
        MapPages(std::size_t{64} * 1024);
    }
    if (kFault == Fault::KeepsStrdup) {
#if defined(_WIN32)
        LeaveToLeakChecker(_strdup(text));
#else
        LeaveToLeakChecker(strdup(text));
#endif
    }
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

// The FNV-1a hash of a text, which stands for it in what RemembersTexts keeps.
std::uint64_t HashOf(const char* text, std::size_t length) {
    std::uint64_t hash = 14695981039346656037u;
    for (std::size_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211u;
    }
    return hash;
}

// Sleeps (length / 64 KB)^2 times 50 us, in whole milliseconds rounded down, so that a text under
// 320 KB does not sleep at all: rounded up, its millisecond, and a busy machine's delay in
// waking the thread, made the shorter texts so dear a byte that texts of 128 KB and 2 MB, which a
// slow pace on a busy machine asks for, cost less than 4 times as much a byte apart.
int longCalls = 0;
std::uint64_t metHashes[4] = {};
int nextMet = 0;
void SleepQuadratically(const char* text, std::size_t length) {
    bool cheap = kFault == Fault::CheapNowAndThen && length > kBusyText && ++longCalls % 5 == 0;
    if (kFault == Fault::RemembersTexts) {
        const std::uint64_t hash = HashOf(text, length);
        cheap = std::find(std::begin(metHashes), std::end(metHashes), hash) != std::end(metHashes);
        if (!cheap) {
            metHashes[nextMet] = hash;
            nextMet = (nextMet + 1) % 4;
        }
    }
    const std::size_t parts = length >> 16;
    const auto milliseconds = static_cast<unsigned>(parts * parts * 50 / 1000);
    if (!cheap && milliseconds > 0) {
        SleepFor(milliseconds);
    }
}

// Waits `microseconds` a byte of a text of `length` bytes: on Windows in whole milliseconds.
void WaitInProportion(std::size_t length, std::size_t microseconds) {
#if defined(_WIN32)
    Sleep(static_cast<DWORD>(length * microseconds / 1000));
#else
    usleep(static_cast<useconds_t>(length * microseconds));
#endif
}

#if defined(__linux__)
struct Work {
    const char* text;
    char* result;
    std::atomic<bool> done;
};

void* MakeQuadratically(void* work) {
    auto* w = static_cast<Work*>(work);
    w->result = QuadraticCopy(w->text);
    w->done.store(true, std::memory_order_release);
    return nullptr;
}

// The worker gets the processor whenever the caller yields it, as often as the caller asks. Only
// the linear-cost rule's large texts start one: the rules that refuse allocations would refuse the
// thread's too.
constexpr std::size_t kWorkerText = std::size_t{2} << 20;
char* CopyOnAWorker(const char* text) {
    if (std::strlen(text) <= kWorkerText) {
        return QuadraticCopy(text);
    }
    Work work{text, nullptr, {false}};
    pthread_t worker;
    if (pthread_create(&worker, nullptr, MakeQuadratically, &work) != 0) {
        return nullptr;
    }
    while (!work.done.load(std::memory_order_acquire)) {
        sched_yield();
    }
    pthread_join(worker, nullptr);
    return work.result;
}
#else
char* CopyOnAWorker(const char* text) {
    return QuadraticCopy(text);
}
#endif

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
    while (child == 0) {  // NOLINT(bugprone-infinite-loop): the child waits to be killed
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
        SleepASecond();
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
    if (const char* rare = std::strstr(text, "\xFF\xFF"); rare != nullptr) {
        if (kFault == Fault::CrashOnRareBytes) {
            __builtin_trap();
        }
        if (kFault == Fault::WriteOnRareBytes) {
            const_cast<char*>(rare)[0] = 'x';
        }
    }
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
            // C stdio: iostreams would bring the C++ run-time's stream start-up, which keeps a
            // handle a load on Windows, into the probe.
            if (FILE* out = std::fopen(file, "w")) {
                std::fprintf(out, "%lu\n", StartEndlessProcess());
                std::fclose(out);
            }
        }
#endif
        if constexpr (kFault == Fault::WaitsOnLongText) {
            WaitForTheTest();
        }
        while (kFault == Fault::HangOnLongText || kFault == Fault::HangWithChild) {
            SleepASecond();
        }
    }
    if (kFault == Fault::SleepsQuadratic || kFault == Fault::CheapNowAndThen || kFault == Fault::RemembersTexts) {
        SleepQuadratically(text, length);
    }
    if (kFault == Fault::SlowLinear || kFault == Fault::VerySlowLinear) {
        WaitInProportion(length, kFault == Fault::SlowLinear ? 2 : 50);
    }
    if (kFault == Fault::BusyAtFirst && length > kBusyText && busyCallsLeft > 0) {
        --busyCallsLeft;
        SleepFor(50);
    }
    if constexpr (kFault == Fault::ReturnsInput) {
        return const_cast<char*>(text);
    }
    if constexpr (kFault == Fault::LeakPerCall) {
        KeepABlock();
    }
    KeepCallsBlock(text, length);
    switch (kFault) {
        case Fault::SharedResult:
            return SharedCopy(text);
        case Fault::SharedScratch:
            return ThroughScratch(text);
        case Fault::UncheckedAllocation:
            return UncheckedCopy(text);
        case Fault::ChecksFirst300:
            return CopyInPieces(text);
        case Fault::OwnAllocator:
            return OwnCopy(text);
        case Fault::Quadratic:
            return QuadraticCopy(text);
        case Fault::YieldsToItsWorker:
            return CopyOnAWorker(text);
        case Fault::StuckAfterRefusal:
        case Fault::ShortOnRefusal:
            return CopyAfterRefusals(text);
        default:
            return tamrix::contract::CopyToResultBuffer(text);
    }
}

[[maybe_unused]] void Free(char* buffer) {
    if (kFault == Fault::CrashOnFreeNull && buffer == nullptr) {
        __builtin_trap();
    }
    if (kFault == Fault::OwnAllocator) {
        OwnFree(buffer);
    } else if (kFault != Fault::SharedResult && kFault != Fault::ReturnsInput) {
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
    if constexpr (kFault == Fault::TitleChangesLate) {
        static unsigned calls = 0;
        return ++calls > 4 ? kOtherTitle : kTitle;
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
#elif defined(TAMRIX_FAULT_Fastcall)
char* __fastcall FastcallProcessBuffer(const char* text) {
    return Process(text);
}

void __fastcall FastcallFreeBuffer(char* buffer) {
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
