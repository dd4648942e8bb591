// Which sanitizer the code is built with, named alike for GCC and clang.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TAMRIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMRIX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TAMRIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAMRIX_THREAD_SANITIZER 1
#endif
#endif
