// The texts the dynamic checks feed a plug-in: a sample of a few hundred bytes, the fuzz targets'
// seed texts, and longer texts built by repeating them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tamrix::host::check {

// A few hundred bytes of SQL with CR LF and lone LF breaks, TABs, leading blanks, letters, digits,
// signs and bytes from 0x80 up: something for every kind of plug-in to work on.
std::string_view SampleText();

// The seed texts of the fuzz targets (fuzz/corpus), built into the program.
std::span<const std::string_view> SeedTexts();

// `base` repeated until the text is `size` bytes long; the last repetition is cut short.
std::string RepeatedText(std::string_view base, std::size_t size);

}  // namespace tamrix::host::check
