/*
 * Converts between UTF-8 text and paths by way of char8_t, the character type std::filesystem
 * reads as UTF-8 on every platform.
 */
#include "utf8_path.h"

namespace tamrix::host {

std::filesystem::path PathFromUtf8(std::string_view name) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

std::string Utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

}  // namespace tamrix::host
