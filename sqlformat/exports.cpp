// The three exported functions of TamrixPluginSQL.
#include "contract/plugin_contract.h"
#include "contract/result_buffer.h"
#include "format_sql.h"
#include "normalise.h"

namespace {
constexpr char kTitle[] =
    "Marlune plugin. Lays out SQL text: a new line before each clause keyword, join conditions "
    "indented with TABs, known keywords in upper case.";
}  // namespace

extern "C" {

TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void) { return kTitle; }

TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    try {
        const tamrix::sql::NormalisedText normalised = tamrix::sql::NormaliseText(text);
        // Counting first means the result is allocated once, at its exact size, and a result too
        // large to exist is refused before any of it is written.
        const auto length = tamrix::sql::FormattedLength(normalised.Text, normalised.LeadingIndent);
        char* result = tamrix::NewResultBuffer(length);
        if (result != nullptr) {
            tamrix::sql::WriteFormatted(normalised.Text, normalised.LeadingIndent, result);
        }
        return result;
    } catch (...) {
        // Only the working copy can fail to allocate; the host sees that as no result.
        return nullptr;
    }
}

TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer) { tamrix::ReleaseResultBuffer(buffer); }

}  // extern "C"
