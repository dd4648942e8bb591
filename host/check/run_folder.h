// The one temporary folder of a run of tamrix that starts checks' children (--check, --list,
// --title): each child works in a folder of its own inside it, and the texts kept for the user stay
// in it. At the end of the run it goes, unless a text was kept, which a message then names; an
// interrupted run removes it with all it holds (interrupted_run.h).
#pragma once

#include <filesystem>
#include <string>

namespace tamrix::host::check {

// The run's folder, made on the first call, which also makes an interrupt end the run: empty, with
// the reason in `error`, when it cannot be made. Thread-safe.
std::filesystem::path RunFolder(std::string& error);

// Removes `dir` with all it holds as far as it can, going on past what cannot go yet (on Windows a
// file that a process still has open); whether it is gone.
bool RemoveTree(const std::filesystem::path& dir);

// Moves `file` into the run's folder as `name`, for the user, and returns where it is now; empty
// when it cannot be kept, or the run has ended.
std::filesystem::path KeepInRunFolder(const std::filesystem::path& file, const std::filesystem::path& name);

// Removes the run's folder, if there is one, when nothing is left in it but empty folders, or
// with all it holds when `everything`; after an interruption nothing is kept. Safe to call more
// than once, and from the one thread that ends the process.
void RemoveRunFolder(bool everything = false);

}  // namespace tamrix::host::check
