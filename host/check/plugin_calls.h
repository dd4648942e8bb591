// The child's way of calling a plug-in: each call is traced in the report (call_trace.h), a text is
// saved before ProcessBuffer sees it, and on 32-bit Windows each call's stack balance is kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "host/shared_library.h"

namespace tamrix::host::check {

// The longest title the rules read before deciding that it has no NUL.
inline constexpr std::size_t kLongestTitle = 4096;

// The length of `title`, read byte by byte (memchr may look at every byte up to the limit), or
// nothing when no NUL comes within kLongestTitle bytes.
std::optional<std::size_t> TitleLength(const char* title);

class PluginCalls {
public:
    // The three functions of `library`; nothing when one does not resolve.
    static std::optional<PluginCalls> Resolve(const SharedLibrary& library);

    const char* Title();
    char* Process(const char* text);  // `text` may be null
    void Free(char* block);

    // The same calls with ECX and EDX holding `inRegisters` (measured_call.h), for the rule about
    // conventions.
    char* Process(const char* text, const void* inRegisters);
    void Free(char* block, const void* inRegisters);

    // The most bytes any call of each function removed from the stack itself.
    struct Popped {
        std::ptrdiff_t title = 0;
        std::ptrdiff_t process = 0;
        std::ptrdiff_t free = 0;
    };
    const Popped& StackPopped() const { return popped_; }

private:
    PluginCalls(void* title, void* process, void* free) : title_(title), process_(process), free_(free) {}

    void* title_;
    void* process_;
    void* free_;
    Popped popped_;
};

// Tells the report that the child now does its own checks, when no call is in flight.
void CheckingPhase();

}  // namespace tamrix::host::check
