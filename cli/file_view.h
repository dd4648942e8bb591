// A disk file's text seen through a copy-on-write view of the file instead of read into a fresh
// block, and the handler that ends tamrix with a message when a page of the view cannot be read.
#pragma once

#include <cstddef>
#include <string_view>

#include "text_io.h"

namespace tamrix::cli {

// A view of the `size` bytes of the file behind `in`, with a NUL after them, or null where the
// file is not one to map that way (file_view.cpp says which). `shownAs` names the text in the
// message given should a page of the view fail while in use.
char* MapText(NativeHandle in, std::size_t size, std::string_view shownAs);

// Lets go of a view that MapText gave for `size` bytes.
void UnmapText(char* view, std::size_t size);

}  // namespace tamrix::cli
