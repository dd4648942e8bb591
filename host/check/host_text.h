// Texts as a host hands them over: NUL-terminated, in memory of the host's own with some room
// behind the NUL, so that a plug-in that reads a little too far does not fail rules that are not
// about reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamrix::host::check {

class HostText {
public:
    explicit HostText(std::string_view text) : bytes_(text.begin(), text.end()) { bytes_.resize(text.size() + 64); }
    const char* get() const { return bytes_.data(); }

private:
    std::vector<char> bytes_;
};

// The texts the rules pass: short and long, blanks only, every byte value, and SQL.
std::vector<std::string> SampleTexts();

// The length of the NUL-terminated block at `block` when its NUL comes within `limit` bytes.
bool LengthWithin(const char* block, std::size_t limit, std::size_t& length);

}  // namespace tamrix::host::check
