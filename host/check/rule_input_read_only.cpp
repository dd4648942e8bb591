// The rule that the input is only read: every text is handed over in guarded memory (see
// guarded_text.h), where a write or a read past the NUL faults and is named, and its bytes are
// compared afterwards.
#include <string>

#include "guarded_text.h"
#include "host_text.h"
#include "rules.h"

namespace tamrix::host::check {

Verdict InputReadOnly(Subject& subject) {
    std::vector<std::string> texts = SampleTexts();
    texts.insert(texts.begin(), {"", "select a from t where b = 'on'"});
    for (const std::string& text : texts) {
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
