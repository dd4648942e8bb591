/*
 * Puts an exception that got out of a plug-in into words. Two routes lead to the same form, TYPE
 * (WHAT): DescribeCurrentException reads the exception in flight, while ExceptionInOutput picks it
 * out of what the terminate handler printed. EscapedWords joins such words with the phase into the
 * failure's sentence, with advice chosen by how the words begin.
 */
#include "escaped_exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>

namespace tamrix::host::check {
namespace {

// What libstdc++'s terminate handler prints for an exception that nothing caught.
constexpr std::string_view kTerminated = "terminate called after throwing an instance of '";
constexpr std::string_view kWhat = "  what():  ";

constexpr std::string_view kCalls[] = {"GetTitle", "ProcessBuffer", "FreeBuffer"};

std::string Demangled(const char* name) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter; when it fails,
    // the mangled name is returned as it is.
    const std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

std::string_view Line(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    return text.substr(0, end);
}

}  // namespace

std::string DescribeCurrentException() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    std::string words = type != nullptr ? Demangled(type->name()) : "an exception of unknown type";
    try {
        // Rethrowing gives access to what(). It needs an exception being handled, since a bare
        // throw without one calls std::terminate; the empty catch below leaves the type alone for
        // anything not derived from std::exception.
        throw;
    } catch (const std::exception& error) {
        words += " (" + std::string(Line(error.what())) + ")";
    } catch (...) {
    }
    return words;
}

std::optional<std::string> ExceptionInOutput(std::string_view output) {
    const std::size_t start = output.find(kTerminated);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = output.substr(start + kTerminated.size());
    const std::size_t quote = rest.find('\'');
    std::string words(rest.substr(0, quote));
    // The rest now starts at the closing quote, or is empty when the output ends before one. An
    // instance of 'std::runtime_error' with "  what():  boom" on the next line gives
    // "std::runtime_error (boom)".
    rest.remove_prefix(quote == std::string_view::npos ? rest.size() : quote);
    const std::size_t line = rest.find('\n');
    if (line != std::string_view::npos && rest.substr(line + 1).starts_with(kWhat)) {
        words += " (" + std::string(Line(rest.substr(line + 1 + kWhat.size()))) + ")";
    }
    return words;
}

std::string EscapedWords(std::string_view exception, std::string_view phase) {
    bool inCall = false;
    for (const std::string_view call : kCalls) {
        inCall = inCall || call == phase;
    }
    const std::string where = inCall ? std::string(phase) : "a call of the plug-in or " + std::string(phase);
    const std::string_view advice = exception.starts_with("std::bad_alloc")
                                        ? "; a refused allocation throws std::bad_alloc from new: catch it inside the "
                                          "exports, or allocate with new (std::nothrow), and return NULL"
                                        : "; catch every exception inside the exports, and return NULL where there is "
                                          "no result";
    return "an exception escaped " + where + ": " + std::string(exception) + std::string(advice);
}

}  // namespace tamrix::host::check
