// A text in memory that cannot be written: it ends, NUL included, at the last byte of a read-only
// page, and an inaccessible page follows, so that a write into it or a read past its NUL faults at
// once. While a FaultWatch is alive such a fault is reported as the verdict of the rule.
#pragma once

#include <cstddef>
#include <string_view>

namespace tamrix::host::check {

class GuardedText {
public:
    explicit GuardedText(std::string_view text);
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    ~GuardedText();

    const char* get() const { return text_; }
    // Whether the bytes are still those it was made with (they are, unless protection failed).
    bool Unchanged(std::string_view text) const;

    char* region() const { return region_; }
    std::size_t textPages() const { return textPages_; }

private:
    char* region_ = nullptr;  // the text's pages, then the guard page
    std::size_t textPages_ = 0;
    const char* text_ = nullptr;
};

// Turns a fault in the memory of `text` into the verdict "wrote into the input text at offset K"
// or "read past the end of the input text ...", and the end of the child, while it is alive.
class FaultWatch {
public:
    explicit FaultWatch(const GuardedText& text);
    FaultWatch(const FaultWatch&) = delete;
    FaultWatch& operator=(const FaultWatch&) = delete;
    ~FaultWatch();
};

}  // namespace tamrix::host::check
