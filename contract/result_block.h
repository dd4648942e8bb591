/*
 * Optional help for plug-in authors: result blocks as the contract wants them, from the plug-in's
 * own malloc, in a few static inline functions (C99 and C++). Nothing requires it: a plug-in that
 * allocates its results itself keeps the contract just as well.
 *
 *     char* TAMRIX_CALL ProcessBuffer(const char* text) {
 *         size_t length = strlen(text);
 *         char* result = TamrixNewResultBlock(length);   // length + 1 bytes, the last one NUL
 *         if (result != NULL) { ... write length bytes ... }
 *         return result;
 *     }
 *     void TAMRIX_CALL FreeBuffer(char* buffer) { TamrixFreeResultBlock(buffer); }
 *
 * The functions are compiled into the plug-in that includes this header, so that its blocks come
 * from, and go back to, that plug-in's own run-time heap, as the contract asks.
 */
#ifndef TAMRIX_RESULT_BLOCK_H
#define TAMRIX_RESULT_BLOCK_H

#include <stdlib.h>
#include <string.h>

#include "plugin_contract.h"

/* The size of the block that holds a result of `length` bytes and its NUL; 0 for a length over
 * TAMRIX_LONGEST_RESULT, a result the contract refuses (and for which length + 1 could wrap). */
static inline size_t TamrixResultBlockSize(size_t length) {
    return length > TAMRIX_LONGEST_RESULT ? 0 : length + 1;
}

/* A block for `length` result bytes, exactly length + 1 bytes, already NUL-terminated at
 * block[length]; null when the length is refused or malloc fails. */
static inline char* TamrixNewResultBlock(size_t length) {
    const size_t size = TamrixResultBlockSize(length);
    char* block = size == 0 ? NULL : (char*)malloc(size);
    if (block != NULL) {
        block[length] = '\0';
    }
    return block;
}

/* A new result block holding a copy of the `length` bytes at `bytes`; null as above. */
static inline char* TamrixCopyResultBlock(const char* bytes, size_t length) {
    char* block = TamrixNewResultBlock(length);
    if (block != NULL && length != 0) {
        memcpy(block, bytes, length);
    }
    return block;
}

/* Gives a block from TamrixNewResultBlock or TamrixCopyResultBlock back; null is ignored. */
static inline void TamrixFreeResultBlock(char* block) {
    free(block);
}

#endif /* TAMRIX_RESULT_BLOCK_H */
