/*
 * A Tamrix plug-in that writes each line of its text backwards: "abc\r\ndef" becomes "cba\r\nfed".
 * A line ends at LF, and a CR just before the LF stays with it. The result is as long as the text.
 *
 * The template for a plug-in of your own: keep the three functions and their contract (see
 * <tamrix/plugin_contract.h>), put your transformation in place of ReverseLines.
 */
#include <string.h>
#include <tamrix/plugin_contract.h>
#include <tamrix/result_block.h>

/* Writes the `length` bytes of `text`, each line reversed, to `out`. */
static void ReverseLines(const char* text, size_t length, char* out) {
    size_t start = 0;
    while (start < length) {
        const char* lf = memchr(text + start, '\n', length - start);
        size_t end = lf != NULL ? (size_t)(lf - text) : length; /* the LF, or the end of the text */
        size_t body = end;
        if (lf != NULL && body > start && text[body - 1] == '\r') {
            --body;
        }
        for (size_t i = start; i < body; ++i) {
            out[i] = text[start + body - 1 - i];
        }
        memcpy(out + body, text + body, end - body); /* the CR before the LF, if any */
        if (lf != NULL) {
            out[end++] = '\n';
        }
        start = end;
    }
}

/* The title is constant text that lives as long as the library: a string literal. */
TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void) {
    return TAMRIX_PLUGIN_TITLE;
}

/* A new block of exactly length + 1 bytes from this library's heap; null for a null text. */
TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text) {
    if (text == NULL) {
        return NULL;
    }
    size_t length = strlen(text);
    char* result = TamrixNewResultBlock(length);
    if (result != NULL) {
        ReverseLines(text, length, result);
    }
    return result;
}

/* Releases a block of ProcessBuffer to the same heap; null is ignored. */
TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer) {
    TamrixFreeResultBlock(buffer);
}
