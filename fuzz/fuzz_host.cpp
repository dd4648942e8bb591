/*
 * Turns fuzz inputs into texts, runs them through a loaded plug-in and stops the process when a
 * rule is broken. Start or StartInProcess comes first: both read the flags into shared state, but
 * only Start loads the library that Plugin hands out. For each input, TextOf then builds the text,
 * plain or expanded by repetition, and Run passes it through the plug-in and checks the input and
 * the result block. Fail ends the process, so nothing after a broken rule runs.
 */
#include "fuzz_host.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/plugin_locator.h"
#include "tests/oracles/case_table.h"

namespace tamrix::fuzz {
namespace {

bool quadratic = false;
// Filled by Start alone. Plugin dereferences it unchecked, so a target that uses StartInProcess
// must not call Plugin.
std::unique_ptr<host::PluginLibrary> plugin;

constexpr std::size_t kFirstFills[4] = {1, 1u << 10, 4u << 10, 16u << 10};
constexpr std::size_t kSecondFill = 256u << 10;

std::string Repeated(std::string_view unit, std::size_t times) {
    std::string text;
    text.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

// The first byte picks where the rest is cut in two and how far the first part runs (once, or to
// 1, 4 or 16 KB); the first part is repeated to fill that, the second to fill 256 KB. While the
// text does not fit, the repetitions are halved, the second part's first.
std::string Expanded(std::string_view input, const TextFits& fits) {
    if (input.empty()) {
        return {};
    }
    const auto shape = static_cast<unsigned char>(input[0]);
    const std::string_view rest = input.substr(1);
    // The low six bits pick the cut, and the modulo keeps it within 0 to rest.size(), so either
    // part may be empty. With shape 0x45 and three bytes left, the cut is 5 % 4 = 1, and the top
    // two bits, 1, choose the 1 KB fill.
    const std::size_t cut = (shape & 0x3Fu) % (rest.size() + 1);
    const std::string_view first = rest.substr(0, cut);
    const std::string_view second = rest.substr(cut);
    const auto timesToFill = [](std::string_view unit, std::size_t fill) {
        // Rounds up, so a 3-byte unit filling 1024 bytes is repeated 342 times, for 1026 bytes. An
        // empty unit gets 0, which also avoids dividing by zero.
        return unit.empty() ? 0 : (fill + unit.size() - 1) / unit.size();
    };
    std::size_t firstTimes = timesToFill(first, kFirstFills[shape >> 6]);
    std::size_t secondTimes = timesToFill(second, kSecondFill);
    for (;;) {
        std::string text = Repeated(first, firstTimes) + Repeated(second, secondTimes);
        // Once neither part repeats, the text is returned even if it does not fit, so the loop
        // always ends. Only counts above 1 are halved, so no part drops out.
        if (fits(text) || (firstTimes <= 1 && secondTimes <= 1)) {
            return text;
        }
        (secondTimes > 1 ? secondTimes : firstTimes) /= 2;
    }
}

// --quadratic and --kernels, the flags that libFuzzer leaves to the target.
void ReadFlags(int argc, char** argv, std::span<const std::string_view> kernels) {
    for (int i = 1; i < argc; ++i) {
        quadratic = quadratic || std::strcmp(argv[i], "--quadratic") == 0;
        if (std::strcmp(argv[i], "--kernels") == 0) {
            for (const std::string_view kernel : kernels) {
                std::printf("%.*s\n", static_cast<int>(kernel.size()), kernel.data());
            }
            // Leaves before any plug-in is loaded or TAMRIX_KERNEL is looked at, so listing the
            // kernels needs neither.
            std::exit(0);
        }
    }
}

}  // namespace

void Start(int argc, char** argv, std::string_view name, const PluginKernels& kernels) {
    ReadFlags(argc, argv, kernels.runnable);
    std::string error;
    plugin = host::OpenPlugin(std::string(name) + "Capped", {host::ExecutableDirectory() / "kernel-cap"}, error);
    if (!plugin) {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", error.c_str());
        std::exit(2);
    }
    // The kernel asked for is the one fuzzed, or the run says nothing of it.
    const char* asked = std::getenv("TAMRIX_KERNEL");
    if (asked != nullptr && kernels.taken != asked) {
        std::fprintf(stderr, "TAMRIX_KERNEL=%s, but the plug-in takes its %.*s kernel here\n", asked,
                     static_cast<int>(kernels.taken.size()), kernels.taken.data());
        std::exit(2);
    }
    std::fprintf(stderr, "fuzzing TamrixPlugin%.*s with its %.*s kernel\n", static_cast<int>(name.size()), name.data(),
                 static_cast<int>(kernels.taken.size()), kernels.taken.data());
}

contract::Kernel StartInProcess(int argc, char** argv, std::string_view what,
                                std::span<const contract::Kernel> kernels) {
    std::vector<std::string_view> names;
    for (const contract::Kernel kernel : kernels) {
        names.push_back(contract::NameOf(kernel));
    }
    ReadFlags(argc, argv, names);
    const char* asked = std::getenv("TAMRIX_KERNEL");
    // A string_view cannot be made from a null pointer, so an unset variable is searched for as an
    // empty name.
    const auto found = std::find(names.begin(), names.end(), std::string_view(asked == nullptr ? "" : asked));
    if (found == names.end()) {
        std::fprintf(stderr, "TAMRIX_KERNEL must name the kernel to fuzz, one of those --kernels prints\n");
        std::exit(2);
    }
    std::fprintf(stderr, "fuzzing the %s kernel of %.*s\n", asked, static_cast<int>(what.size()), what.data());
    // The names were pushed in the order of the kernels, so an index into one serves for the
    // other.
    return kernels[static_cast<std::size_t>(found - names.begin())];
}

const host::PluginLibrary& Plugin() {
    return *plugin;
}

std::string TextOf(const std::uint8_t* data, std::size_t size, const TextFits& fits) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Without a NUL, find gives npos and substr keeps all the bytes.
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    return quadratic ? Expanded(text, fits) : std::string(text);
}

std::optional<std::string> Run(const host::PluginLibrary& plugin, const std::string& text) {
    const std::unique_ptr<char[]> input(new char[text.size() + 1]);
    std::memcpy(input.get(), text.c_str(), text.size() + 1);
    char* result = plugin.Process(input.get());
    // Compared before the null check, so that a call that gives no result is held to this rule
    // too.
    if (std::memcmp(input.get(), text.c_str(), text.size() + 1) != 0) {
        Fail("ProcessBuffer wrote to its input", text);
    }
    if (result == nullptr) {
        return std::nullopt;
    }
    std::string output(result);
    // The output was read up to its first NUL, so a size mismatch shows a stray NUL inside the
    // result as well as a block of the wrong size. The size must be asked for before the block is
    // freed.
    const std::size_t block = __sanitizer_get_allocated_size(result);
    if (block != output.size() + 1) {
        Fail("a result block of " + std::to_string(block) + " bytes for an output of " + std::to_string(output.size()),
             text);
    }
    plugin.Free(result);
    return output;
}

void Fail(std::string_view what, std::string_view text) {
    std::fprintf(stderr, "\n==== %.*s\n==== for the %zu-byte text %s\n", static_cast<int>(what.size()), what.data(),
                 text.size(), test::EncodeBytes(text.substr(0, 400)).c_str());
    std::abort();
}

}  // namespace tamrix::fuzz
