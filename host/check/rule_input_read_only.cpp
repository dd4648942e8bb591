// The rule that the input is only read: every text is handed over in guarded memory (see
// guarded_text.h), where a write or a read past the NUL faults and is named, and its bytes are
// compared afterwards.
#include <string>

#include "guarded_text.h"
#include "host_text.h"
#include "rules.h"

namespace tamrix::host::check {
namespace {

// Short texts, and one over several pages; the largest texts are texts-of-every-kind's.
std::vector<std::string> InputTexts() {
    std::string everyByte;
    for (int b = 1; b < 256; ++b) {
        everyByte += static_cast<char>(b);
    }
    std::string pages;
    while (pages.size() < 40000) {
        pages += "select a, b from t inner join u on t.k = u.k where x = 'on';\r\n";
    }
    return {"", "x", "select a from t where b = 'on'", " \t \r\n\r\n \t", everyByte, pages};
}

}  // namespace

Verdict InputReadOnly(Subject& subject) {
    for (const std::string& text : InputTexts()) {
        const GuardedText input(text);
        if (input.get() == nullptr) {
            return {Status::Skip, "no memory for a guarded text"};
        }
        char* result = nullptr;
        {
            const FaultWatch watch(input);
            result = subject.calls->Process(input.get());
        }
        if (!input.Unchanged(text)) {
            return Fail("the input text changed during ProcessBuffer");
        }
        if (result != input.get()) {
            subject.calls->Free(result);
        }
    }
    return Pass();
}

}  // namespace tamrix::host::check
