// The kit test's probe plug-ins (see CMakeLists.txt beside this file), built by the installed kit
// as an author's plug-in is. Each copies its text, so that every rule but the one a probe is for
// passes. ByHand is built without the kit's CMake, with the flags of pkg-config's tamrix-plugin.
#if !defined(TAMRIX_KIT_PROBE_Mangled)
#include <tamrix/plugin_contract.h>
#endif

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(TAMRIX_KIT_PROBE_Locked)
#include <tamrix/plugin_lock.h>

#include <mutex>
#endif
#if defined(TAMRIX_KIT_PROBE_StdMutex)
#include <mutex>
#endif

#if !defined(TAMRIX_PLUGIN_TITLE)
#define TAMRIX_PLUGIN_TITLE "Kit probe"
#endif

namespace {

char* Copy(const std::string& text) {
    char* block = new char[text.size() + 1];
    std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

#if defined(TAMRIX_KIT_PROBE_Locked)
TamrixLock lock = TAMRIX_LOCK_INIT;
unsigned long calls = 0;

// A throw, a catch and a rethrow caught again: each thread's exception state at work.
std::string Counted(const std::string& text) {
    {
        const std::lock_guard<TamrixLock> hold(lock);
        ++calls;
    }
    try {
        try {
            static_cast<void>(std::stoi("not a number"));
        } catch (const std::invalid_argument&) {
            throw;
        }
    } catch (const std::exception&) {
        return text;
    }
    return "the exception was not caught";
}
#elif defined(TAMRIX_KIT_PROBE_Escapes)
std::string Counted(const std::string& text) {
    if (!text.empty()) {
        throw std::runtime_error("no texts today");
    }
    return text;
}
#elif defined(TAMRIX_KIT_PROBE_StdMutex)
std::mutex lock;
std::string Counted(const std::string& text) {
    const std::lock_guard<std::mutex> hold(lock);
    return text;
}
#elif defined(TAMRIX_KIT_PROBE_ThreadLocal)
thread_local unsigned long calls = 0;
std::string Counted(const std::string& text) {
    ++calls;
    return text;
}
#else
std::string Counted(const std::string& text) {
    return text;
}
#endif

}  // namespace

#if defined(TAMRIX_KIT_PROBE_Mangled)
const char* GetTitle() {
    return TAMRIX_PLUGIN_TITLE;
}

char* ProcessBuffer(const char* text) {
    return text != nullptr ? Copy(text) : nullptr;
}

void FreeBuffer(char* buffer) {
    delete[] buffer;
}
#else
extern "C" TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void) {
    return TAMRIX_PLUGIN_TITLE;
}

extern "C" TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
#if defined(TAMRIX_KIT_PROBE_Escapes)
    return Copy(Counted(text));
#else
    try {
        return Copy(Counted(text));
    } catch (...) {
        return nullptr;
    }
#endif
}

extern "C" TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer) {
    delete[] buffer;
}
#endif

#if defined(TAMRIX_KIT_PROBE_Locked)
// Marked for export but not in the contract's list: the kit keeps it inside, on every platform.
extern "C" TAMRIX_EXPORT int TAMRIX_CALL CountedCalls(void) {
    const std::lock_guard<TamrixLock> hold(lock);
    return static_cast<int>(calls);
}
#endif
