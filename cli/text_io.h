// Whole texts in and out of files and standard streams, byte for byte, straight through the
// operating system's own calls: no stdio buffer, no zero-filled block, no copy but the read itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "file_stamp.h"
#include "native_handle.h"

namespace tamrix::cli {

NativeHandle StandardInput();
NativeHandle StandardOutput();

// A text as read: its bytes, then one NUL, so that it goes to a plug-in as it stands.
class Text {
public:
    Text() = default;
    Text(Text&& other) noexcept;
    Text& operator=(Text&&) = delete;
    ~Text();

    const char* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {bytes_, size_}; }
    // The bytes are the file's own pages, which show what other programs write into the file
    // while the text is in use.
    bool IsViewOfFile() const { return mapped_; }
    // The file's stamp when tamrix opened it, for a regular file; it tells whether the file changed
    // while tamrix read it and worked on its text.
    const std::optional<FileStamp>& Stamp() const { return stamp_; }

private:
    friend class TextReader;
    char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // of the block at bytes_
    bool mapped_ = false;       // bytes_ is a view of the file
    std::optional<FileStamp> stamp_;
};

// Every byte until the end of `in`, or nothing with the system's reason in `error`. A regular
// file's bytes are seen through a copy-on-write view of the file where they can be (file_view.h),
// which Windows will not let a replacement of the file rename over, and otherwise go into one
// block of its size plus one; a pipe's come in large chunks. A regular file's text has its stamp.
std::optional<Text> ReadAll(NativeHandle in, std::string& error);

// Every byte of the file, or nothing with the reason in `error`.
std::optional<Text> ReadFile(const std::filesystem::path& file, std::string& error);

// Writes every byte, in large chunks, going on after short writes and interrupted calls (and, on a
// non-blocking output, after it drains); false with the reason in `error` when the output refuses.
bool WriteAll(NativeHandle out, std::string_view bytes, std::string& error);

}  // namespace tamrix::cli
