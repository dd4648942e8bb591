// What the fuzz targets share: the plug-in loaded through its exports as a host loads it, each text
// handed over in a block of exactly its size, and the quadratic hunt. The twin targets run kernels
// in process instead, and share only the flags, the modes and the report of a broken rule.
//
// A target runs in one of two modes. Plainly, a fuzz input stands for the text of its bytes up to
// the first NUL, as a host would pass it. With --quadratic (libFuzzer leaves flags that begin with
// "--" to the target) the input is expanded by repetition into a text of about 256 KB, so that any
// cost that grows faster than the text shows as a run over the per-input time limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contract/kernel_choice.h"
#include "host/plugin_library.h"

namespace tamrix::fuzz {

// The kernels of the plug-in (contract/kernel_choice.h) that run on this processor, least first, and
// the one its calls take under TAMRIX_KERNEL.
struct PluginKernels {
    std::vector<std::string_view> runnable;
    std::string_view taken;
};

// For LLVMFuzzerInitialize: reads the target's own flags and loads the test build of
// TamrixPlugin<name>, whose kernel TAMRIX_KERNEL chooses, from the folder kernel-cap beside the fuzz
// target, before fuzzing starts so that libFuzzer sees the plug-in's coverage; says which kernel it
// fuzzes. With --kernels it prints the kernels that run here, a line each, and stops. The run stops
// when the plug-in cannot be loaded.
void Start(int argc, char** argv, std::string_view name, const PluginKernels& kernels);

// For LLVMFuzzerInitialize of a target that runs kernels in process: reads the target's own flags
// as Start does (--kernels prints the names of `kernels` and stops) and returns the one of them
// that TAMRIX_KERNEL names, saying which it fuzzes as `what`; the run stops when it names none.
contract::Kernel StartInProcess(int argc, char** argv, std::string_view what,
                                std::span<const contract::Kernel> kernels);

// The plug-in that Start loaded.
const host::PluginLibrary& Plugin();

// True when a text may be run: the SQL target keeps the quadratic hunt's outputs within memory.
using TextFits = std::function<bool(std::string_view text)>;

// The text that a fuzz input stands for in the current mode.
std::string TextOf(const std::uint8_t* data, std::size_t size, const TextFits& fits);

// ProcessBuffer on `text` held in a block of exactly its size, so that reading past its NUL is
// caught; checks that the input is left as it was and that the result block holds exactly the
// output and its NUL. The output, or nothing for a null result.
std::optional<std::string> Run(const host::PluginLibrary& plugin, const std::string& text);

// Reports a broken rule with the text that broke it and stops the run as a crash, so that libFuzzer
// keeps the input.
[[noreturn]] void Fail(std::string_view what, std::string_view text);

}  // namespace tamrix::fuzz
