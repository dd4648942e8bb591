#include "sql_comments.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The plug-in's own separators and keyword lookup, so that the warnings follow any change to them.
#include "sqlformat/keyword_index.h"
#include "sqlformat/separators.h"

namespace tamrix::cli {
namespace {

using sqlformat::IsSeparator;

constexpr std::size_t kLongestBreakKeyword = sqlformat::detail::LongestEntry(sqlformat::BreakKeywords);

// The bytes that the plug-in's normalisation passes over after a line break it folds.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The bytes at which a reader of SQL code may change state: where a scan in step can stop.
constexpr std::array<bool, 256> kCodeEvents = [] {
    std::array<bool, 256> events{};
    for (const char c : std::string_view("-#/'\"`")) {
        events[static_cast<unsigned char>(c)] = true;
    }
    return events;
}();

// The first byte from `at` on that may change the state of a reader of code.
std::size_t NextCodeEvent(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: code is most of most texts.
    const __m128i minus = _mm_set1_epi8('-'), hash = _mm_set1_epi8('#'), slash = _mm_set1_epi8('/'),
                  apostrophe = _mm_set1_epi8('\''), quote = _mm_set1_epi8('"'), backtick = _mm_set1_epi8('`');
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i events =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, minus), _mm_cmpeq_epi8(bytes, hash)),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, slash), _mm_cmpeq_epi8(bytes, apostrophe))),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backtick)));
        if (const int mask = _mm_movemask_epi8(events); mask != 0) {
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
    }
#endif
    while (at < text.size() && !kCodeEvents[static_cast<unsigned char>(text[at])]) {
        ++at;
    }
    return at;
}

// How a reader of SQL takes each byte: code, a line comment, a /* */ comment or a quoted run. It
// sees the byte after as well, which is the same in the text and in its layout wherever it
// matters (no line break goes between - and -, / and * or * and /).
class SqlReader {
public:
    void Take(char c, char next) {
        switch (state_) {
            case State::kCode:
                if (c == '#' || (c == '-' && next == '-')) {
                    state_ = State::kLineComment;
                } else if (c == '/' && next == '*') {
                    state_ = State::kBlockComment;
                    passOne_ = true;  // the * of /*, which cannot close the comment too
                } else if (c == '\'' || c == '"' || c == '`') {
                    state_ = State::kQuoted;
                    quote_ = c;
                }
                return;
            case State::kLineComment:
                if (c == '\n') {
                    state_ = State::kCode;
                }
                return;
            case State::kBlockComment:
                if (passOne_) {
                    passOne_ = false;
                    if (closing_) {  // the / of */
                        closing_ = false;
                        state_ = State::kCode;
                    }
                } else if (c == '*' && next == '/') {
                    passOne_ = closing_ = true;
                }
                return;
            case State::kQuoted:
                if (c == quote_) {
                    state_ = State::kCode;
                    quote_ = '\0';
                }
                return;
        }
    }

    // A line break that the layout writes: it ends a line comment.
    void BreakLine() {
        if (state_ == State::kLineComment) {
            state_ = State::kCode;
        }
    }

    bool InLineComment() const { return state_ == State::kLineComment; }
    // Not halfway through /* or */: a run of bytes that changes no state can be passed over.
    bool BetweenMarks() const { return !passOne_; }
    // Between marks, and not in a line comment, whose end the layout may move.
    bool Settled() const { return !passOne_ && state_ != State::kLineComment; }
    bool operator==(const SqlReader&) const = default;

    // The first byte from `at` on where the state may change, when BetweenMarks(): a line comment ends
    // at its LF, as the text stands.
    std::size_t NextEvent(std::string_view text, std::size_t at) const {
        if (state_ == State::kCode) {
            return NextCodeEvent(text, at);
        }
        const char stop = state_ == State::kQuoted ? quote_ : state_ == State::kLineComment ? '\n' : '*';
        const void* found = std::memchr(text.data() + at, stop, text.size() - at);
        return found == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    }

private:
    enum class State : std::uint8_t { kCode, kLineComment, kBlockComment, kQuoted };

    State state_ = State::kCode;
    char quote_ = '\0';
    bool passOne_ = false;  // the next byte is the second of /* or */
    bool closing_ = false;  // and it is the / of */
};

// Where a reader's next event lies, kept while the reader stays as it was: the other reader's
// events come between, and a search from each of them again would cost the distance every time.
class EventCache {
public:
    std::size_t Next(const SqlReader& reader, std::string_view text, std::size_t at) {
        if (!(reader == reader_) || at < from_ || at > next_) {
            reader_ = reader;
            from_ = at;
            next_ = reader.NextEvent(text, at);
        }
        return next_;
    }

private:
    SqlReader reader_;
    std::size_t from_ = 1, next_ = 0;  // nothing yet
};

// One pass over the text with two readers: one reads it as it stands, the other as the layout
// will write it. The layout keeps every byte but blanks and line breaks in order, so the two
// differ only where a folded CR LF (a blank now) or a new line before a clause keyword falls.
class Scan {
public:
    explicit Scan(std::string_view text) : text_(text) {}

    CommentChanges Run() {
        for (std::size_t at = 0; at < text_.size();) {
            // Outside a line comment of the layout's only the readers' own events matter: its folds
            // and new lines change nothing there. (Which CR LF of a run of blanks it folds matters
            // only inside such a comment, which begins at a - or #, where a run ends.)
            if (given_.BetweenMarks() && laidOut_.Settled()) {
                at = std::min(givenEvents_.Next(given_, text_, at), laidOutEvents_.Next(laidOut_, text_, at));
                if (at == text_.size()) {
                    break;
                }
                afterSeparator_ = at == 0 || IsSeparator(text_[at - 1]);
            }
            if (given_ == laidOut_ && given_.InLineComment()) {
                at = ThroughComment(at);
            }
            at = Step(at);
        }
        return {Lines(movedInto_), Lines(broken_)};
    }

private:
    // Inside a comment that both readers are in, to the first word before which the layout starts
    // a new line, or else to the line break that ends the comment: nothing before either changes a
    // reader's state. Gives that position, whose byte is still to be taken.
    std::size_t ThroughComment(std::size_t at) {
        const void* lf = std::memchr(text_.data() + at, '\n', text_.size() - at);
        std::size_t end =
            lf == nullptr ? text_.size() : static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data());
        if (end > at && text_[end - 1] == '\r') {
            --end;  // the CR LF, which the layout may fold
        }
        for (; at < end; ++at) {
            const bool separator = IsSeparator(text_[at]);
            if (!separator && afterSeparator_ && StartsBreakKeyword(at)) {
                break;
            }
            afterSeparator_ = separator;
        }
        foldedInRun_ = false;  // no line break since the comment began, so no folded one
        return at;
    }

    // Takes the byte at `at`, or the CR LF pair there; gives the position after it.
    std::size_t Step(std::size_t at) {
        const char c = text_[at];
        if (!IsBlank(c)) {
            foldedInRun_ = false;
        }
        // The plug-in folds the first CR LF of each run of blanks and line breaks into a blank.
        if (c == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n' && !foldedInRun_) {
            foldedInRun_ = true;
            afterSeparator_ = true;
            given_.Take('\r', '\n');
            given_.Take('\n', At(at + 2));
            laidOut_.Take(' ', At(at + 2));
            return at + 2;
        }
        const bool separator = IsSeparator(c);
        if (!separator && afterSeparator_ && laidOut_.InLineComment() && StartsBreakKeyword(at)) {
            laidOut_.BreakLine();
        }
        afterSeparator_ = separator;
        const bool givenWasInComment = given_.InLineComment(), laidOutWasInComment = laidOut_.InLineComment();
        given_.Take(c, At(at + 1));
        laidOut_.Take(c, At(at + 1));
        if (!givenWasInComment && given_.InLineComment()) {
            givenCommentStart_ = at;
        }
        if (!laidOutWasInComment && laidOut_.InLineComment()) {
            laidOutCommentStart_ = at;
        }
        if (!IsBlank(c)) {
            Compare();
        }
        return at + 1;
    }

    // A byte of a comment that is SQL once laid out, or of SQL that is comment: each comment once.
    void Compare() {
        const bool given = given_.InLineComment(), laidOut = laidOut_.InLineComment();
        if (given && !laidOut) {
            NoteOnce(broken_, givenCommentStart_);
        } else if (!given && laidOut) {
            NoteOnce(movedInto_, laidOutCommentStart_);
        }
    }

    static void NoteOnce(std::vector<std::size_t>& starts, std::size_t start) {
        if (starts.empty() || starts.back() != start) {
            starts.push_back(start);
        }
    }

    char At(std::size_t at) const { return at < text_.size() ? text_[at] : '\0'; }

    // Whether the word that starts at `at` is one the layout starts a new line before. The word
    // ends at a separator or at a CR LF, which becomes a blank; a CR anywhere else is part of it,
    // and no keyword holds one.
    bool StartsBreakKeyword(std::size_t at) const {
        const std::size_t start = at;
        for (; at < text_.size() && !IsSeparator(text_[at]); ++at) {
            if (text_[at] == '\r') {
                if (at + 1 < text_.size() && text_[at + 1] == '\n') {
                    break;
                }
                return false;
            }
            if (at - start == kLongestBreakKeyword) {
                return false;
            }
        }
        return at > start && sqlformat::BreaksLine(sqlformat::ClassifyWord(text_.substr(start, at - start))) != 0;
    }

    // The lines of `positions` (in order), each once.
    std::vector<std::size_t> Lines(const std::vector<std::size_t>& positions) const {
        std::vector<std::size_t> lines;
        std::size_t line = 1, counted = 0;
        for (const std::size_t position : positions) {
            for (; counted < position; ++counted) {  // a loop the compiler does many bytes at a time
                line += text_[counted] == '\n' ? 1 : 0;
            }
            if (lines.empty() || lines.back() != line) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    std::string_view text_;
    SqlReader given_, laidOut_;
    EventCache givenEvents_, laidOutEvents_;
    bool foldedInRun_ = false;    // a CR LF of the current run of blanks is folded already
    bool afterSeparator_ = true;  // the byte before, as the layout sees it, ends a word
    std::size_t givenCommentStart_ = 0, laidOutCommentStart_ = 0;  // where each reader's line comment began
    std::vector<std::size_t> movedInto_, broken_;                  // the starts of the comments each list names
};

// A warning names this many lines at most, and counts the rest: a file of comments would otherwise
// get a warning of megabytes on one line.
constexpr std::size_t kMostListedLines = 20;

std::string LineList(const std::vector<std::size_t>& lines) {
    std::string list;
    for (std::size_t i = 0; i < lines.size() && i < kMostListedLines; ++i) {
        list += (list.empty() ? "" : ", ") + std::to_string(lines[i]);
    }
    if (lines.size() > kMostListedLines) {
        list += " and " + std::to_string(lines.size() - kMostListedLines) + " more";
    }
    return list;
}

}  // namespace

CommentChanges FindCommentChanges(std::string_view text) {
    // Most texts hold no line comment at all, which a search finds at once.
    if (text.find('#') == std::string_view::npos && text.find("--") == std::string_view::npos) {
        return {};
    }
    return Scan(text).Run();
}

std::vector<std::string> CommentWarnings(const std::string& name, const CommentChanges& changes) {
    std::vector<std::string> warnings;
    if (!changes.movedInto.empty()) {
        warnings.push_back(name +
                           ": warning: the SQL layout joins the next line onto the -- or # comment that ends each of "
                           "these lines, which comments it out: " +
                           LineList(changes.movedInto));
    }
    if (!changes.broken.empty()) {
        warnings.push_back(name +
                           ": warning: the SQL layout starts a new line inside the -- or # comment on each of these "
                           "lines, so that the rest of it counts as SQL: " +
                           LineList(changes.broken));
    }
    return warnings;
}

}  // namespace tamrix::cli
