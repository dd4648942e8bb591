// The one temporary folder of a run of tamrix that starts checks' children (--check, --list,
// --title): each child works in a folder of its own inside it, and the texts kept for the user stay
// in it. At the end of the run it goes, unless a text was kept, which a message then names.
#pragma once

#include <filesystem>
#include <string>

namespace tamrix::host::check {

// The run's folder, made on the first call: empty, with the reason in `error`, when it cannot be.
// Thread-safe.
std::filesystem::path RunFolder(std::string& error);

// Removes the run's folder, if there is one, when nothing is left in it but empty folders, or
// with all it holds when `everything`; after an interruption nothing is kept. Safe to call more
// than once, and from the one thread that ends the process.
void RemoveRunFolder(bool everything = false);

}  // namespace tamrix::host::check
