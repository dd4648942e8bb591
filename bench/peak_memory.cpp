#include "peak_memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace tamrix::bench {
namespace {

// A field of /proc/self/status, in bytes.
std::uint64_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::uint64_t kilobytes = 0;
    while (status >> key) {
        if (key == field + ":") {
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

}  // namespace

std::uint64_t PeakExtraBytes(const std::function<void()>& work) {
    // Freed heap pages still count as resident; hand them back so they cannot hide new ones.
    malloc_trim(0);
    // Writing 5 resets the peak resident size to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = StatusBytes("VmRSS");
    work();
    const std::uint64_t peak = StatusBytes("VmHWM");
    return peak > before ? peak - before : 0;
}

}  // namespace tamrix::bench
