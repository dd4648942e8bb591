// The rules about results: null and empty texts, each result a block of its own, release in any
// order, and texts of every kind.
#include <array>
#include <string>
#include <vector>

#include "host_text.h"
#include "plugin_pace.h"
#include "rules.h"

namespace tamrix::host::check {
namespace {

// A result longer than this for the short texts the rules pass is no result but a runaway read.
constexpr std::size_t kSaneLength = 1 << 20;

// One result held by the rule: where it is, and the bytes it had when it came.
struct Held {
    char* block;
    std::string bytes;

    bool Intact() const { return bytes.compare(0, std::string::npos, block, bytes.size()) == 0; }
};

bool Overlap(const Held& a, const Held& b) {
    return a.block <= b.block + b.bytes.size() && b.block <= a.block + a.bytes.size();
}

// Makes a result for `text` and checks it is a new, NUL-terminated block; `why` says otherwise.
std::optional<Held> MakeResult(PluginCalls& calls, const HostText& text, std::string& why) {
    char* block = calls.Process(text.get());
    std::size_t length = 0;
    if (block == nullptr) {
        why = "ProcessBuffer returned NULL for \"" + std::string(text.get()) + "\"";
    } else if (block == text.get()) {
        why = "ProcessBuffer returned the input pointer as its result";
    } else if (!LengthWithin(block, kSaneLength, length)) {
        why = "the result has no NUL within " + std::to_string(kSaneLength) + " bytes";
    } else {
        return Held{block, std::string(block, length + 1)};
    }
    return std::nullopt;
}

}  // namespace

Verdict NullGivesNull(Subject& subject) {
    char* result = subject.calls->Process(nullptr);
    if (result != nullptr) {
        subject.calls->Free(result);
        return Fail("ProcessBuffer(NULL) returned a block");
    }
    return Pass();
}

Verdict EmptyGivesNul(Subject& subject) {
    PluginCalls& calls = *subject.calls;
    const HostText empty("");
    char* result = calls.Process(empty.get());
    if (result == nullptr) {
        return Fail("ProcessBuffer(\"\") returned NULL");
    }
    std::size_t length = 0;
    const bool ended = LengthWithin(result, kSaneLength, length);
    calls.Free(result);
    if (length != 0 || !ended) {
        return Fail("the result holds " + (ended ? std::to_string(length) : "too many") + " bytes before its NUL");
    }
    return Pass();
}

Verdict ResultIsNewBlock(Subject& subject) {
    PluginCalls& calls = *subject.calls;
    const HostText first(" select a, b from t where x = 1 order by a");
    const HostText second(" delete from log where day < 3");
    const HostText later("update t set a = 1");
    std::string why;
    auto one = MakeResult(calls, first, why);
    if (!one) {
        return Fail(why);
    }
    auto two = MakeResult(calls, second, why);
    if (!two) {
        return Fail(why);
    }
    if (two->block == one->block) {
        return Fail("two results held at once are the same block");
    }
    if (Overlap(*one, *two)) {
        return Fail("two results held at once share memory");
    }
    if (!one->Intact()) {
        return Fail("the first result changed when the second was made");
    }
    auto three = MakeResult(calls, later, why);
    if (!three) {
        return Fail(why);
    }
    calls.Free(three->block);
    if (!one->Intact() || !two->Intact()) {
        return Fail("a result changed when a later one was made and freed");
    }
    calls.Free(one->block);
    if (!two->Intact()) {
        return Fail("a result changed when another result was freed");
    }
    calls.Free(two->block);
    return Pass();
}

Verdict FreeAnyOrder(Subject& subject) {
    PluginCalls& calls = *subject.calls;
    calls.Free(nullptr);
    calls.Free(nullptr);
    const std::array<HostText, 4> texts{HostText("select a"), HostText(""), HostText("from t where x = 1"),
                                        HostText("hello")};
    std::array<char*, 4> results{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        results[i] = calls.Process(texts[i].get());
    }
    for (const std::size_t i : {2, 0, 3, 1}) {
        calls.Free(results[i]);
    }
    calls.Free(nullptr);
    // After all that the heap still serves and takes back results.
    calls.Free(calls.Process(texts[2].get()));
    return Pass();
}

Verdict TextsOfEveryKind(Subject& subject) {
    PluginCalls& calls = *subject.calls;
    const std::vector<std::string> texts = SampleTexts();
    double bytes = 0;
    for (const std::string& text : texts) {
        bytes += static_cast<double>(text.size());
    }
    // The texts go whole, the largest of 1 MiB; a plug-in too slow for them in half the limit is
    // skipped.
    const std::optional<double> pace = MeasurePace(calls);
    if (AffordableBytes(pace, std::chrono::duration<double>(subject.limit) / 2) < bytes) {
        return {Status::Skip, TooSlow(*pace, bytes, subject.limit)};
    }
    for (const std::string& text : texts) {
        const HostText input(text);
        char* result = calls.Process(input.get());
        if (result == nullptr) {
            return Fail("ProcessBuffer returned NULL for a text of " + std::to_string(text.size()) + " bytes");
        }
        std::size_t length = 0;
        const bool ended = LengthWithin(result, text.size() * 64 + kSaneLength, length);
        calls.Free(result);
        if (!ended) {
            return Fail("the result for a text of " + std::to_string(text.size()) + " bytes has no NUL");
        }
    }
    return Pass();
}

}  // namespace tamrix::host::check
