/* The optional result-block helpers of the kit as a C99 plug-in compiles them, for
 * result_block_test.cpp, which calls them beside the same helpers compiled as C++. */
#include "contract/result_block.h"

size_t ResultBlockSizeInC(size_t length) {
    return TamrixResultBlockSize(length);
}

char* NewResultBlockInC(size_t length) {
    return TamrixNewResultBlock(length);
}

char* CopyResultBlockInC(const char* bytes, size_t length) {
    return TamrixCopyResultBlock(bytes, length);
}

void FreeResultBlockInC(char* block) {
    TamrixFreeResultBlock(block);
}
