#include "format_sql.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "keyword_tables.h"
#include "separators.h"

namespace tamrix::sql {
namespace {

// One walk over the words serves both passes: a sink either counts what it is given or writes it.
template <class Sink>
void Walk(std::string_view text, std::string_view indent, Sink& sink) {
    const std::size_t n = text.size();
    std::size_t depth = 0;
    // The first word is looked for from position 0, not 1, so a text typed without leading blanks
    // (`select a from b`) has its first keyword upper-cased and broken like every later one. From
    // then on each search starts at the separator that ended the previous word.
    std::size_t at = 0;
    while (at < n) {
        std::size_t start = at;
        while (start < n && IsSeparator(text[start])) {
            ++start;
        }
        sink.Copy(text.substr(at, start - at));
        if (start == n) {
            return;
        }
        std::size_t end = start + 1;
        while (end < n && !IsSeparator(text[end])) {
            ++end;
        }
        const std::string_view word = text.substr(start, end - start);
        const std::uint8_t classes = ClassifyWord(word);
        if ((classes & kBreakKeyword) != 0) {
            depth += (classes & kIndentKeyword) != 0 ? 1 : 0;
            depth -= ((classes & kOutdentKeyword) != 0 && depth > 0) ? 1 : 0;
            sink.Break(indent, depth);
        }
        if ((classes & kSqlKeyword) != 0) {
            sink.Upper(word);
        } else {
            sink.Copy(word);
        }
        at = end;
    }
}

class CountingSink {
public:
    void Copy(std::string_view bytes) noexcept { Add(bytes.size()); }
    void Upper(std::string_view word) noexcept { Add(word.size()); }
    void Break(std::string_view indent, std::size_t depth) noexcept {
        Add(2);
        Add(indent.size());
        Add(depth);
    }
    std::uint64_t Total() const noexcept { return total_; }

private:
    void Add(std::uint64_t bytes) noexcept {
        constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
        total_ = bytes > kMost - total_ ? kMost : total_ + bytes;
    }
    std::uint64_t total_ = 0;
};

class WritingSink {
public:
    explicit WritingSink(char* out) noexcept : out_(out) {}
    void Copy(std::string_view bytes) noexcept {
        std::memcpy(out_, bytes.data(), bytes.size());
        out_ += bytes.size();
    }
    void Upper(std::string_view word) noexcept {
        for (char c : word) {
            *out_++ = ToUpper(c);
        }
    }
    void Break(std::string_view indent, std::size_t depth) noexcept {
        *out_++ = '\r';
        *out_++ = '\n';
        Copy(indent);
        std::memset(out_, '\t', depth);
        out_ += depth;
    }

private:
    char* out_;
};

}  // namespace

std::uint64_t FormattedLength(std::string_view text, std::string_view leadingIndent) noexcept {
    CountingSink sink;
    Walk(text, leadingIndent, sink);
    return sink.Total();
}

void WriteFormatted(std::string_view text, std::string_view leadingIndent, char* out) noexcept {
    WritingSink sink(out);
    Walk(text, leadingIndent, sink);
}

std::string FormatSql(std::string_view text, std::string_view leadingIndent) {
    std::string formatted(FormattedLength(text, leadingIndent), '\0');
    WriteFormatted(text, leadingIndent, formatted.data());
    return formatted;
}

}  // namespace tamrix::sql
