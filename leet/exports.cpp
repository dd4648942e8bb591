// The three exported functions of TamrixPluginVornish.
#include "contract/plugin_contract.h"
#include "contract/result_buffer.h"
#include "convert.h"

namespace {
constexpr char kTitle[] =
    "Vornish plugin. Rewrites text in leet style: letters, digits and a few signs become look-alike "
    "characters, chosen afresh on every run.";
}  // namespace

extern "C" {

// The title has static storage, so its pointer must not go to FreeBuffer.
TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void) {
    return kTitle;
}

// Null text gives null and leaves the counter alone; null for other text means the result block
// could not be allocated.
TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text) {
    return text == nullptr ? nullptr : tamrix::leet::ConvertText(text);
}

TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer) {
    tamrix::contract::ReleaseResultBuffer(buffer);
}

}  // extern "C"
