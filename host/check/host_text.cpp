/*
 * Builds the sample texts for the rules and measures a NUL-terminated block without searching past
 * a limit.
 */
#include "host_text.h"

#include <cstring>

namespace tamrix::host::check {

std::vector<std::string> SampleTexts() {
    std::string everyByte;
    // Starts at 1, since a NUL would end the text early.
    for (int b = 1; b < 256; ++b) {
        everyByte += static_cast<char>(b);
    }
    std::string large;
    while (large.size() < (1u << 20)) {
        large += "select a, b from t inner join u on t.k = u.k where x = 'on' order by a;\r\n";
    }
    return {"x", " \t \r\n\r\n \t", "hello, world\r\n", everyByte, "\xA4\x80\xFF\xC3\xA9", large};
}

bool LengthWithin(const char* block, std::size_t limit, std::size_t& length) {
    // The NUL counts towards the limit, so five characters need a limit of 6; on failure `length`
    // is left as it was.
    const void* nul = std::memchr(block, '\0', limit);
    if (nul == nullptr) {
        return false;
    }
    length = static_cast<std::size_t>(static_cast<const char*>(nul) - block);
    return true;
}

}  // namespace tamrix::host::check
