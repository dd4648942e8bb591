#include "exit_status.h"

#include <cstdio>

namespace tamrix::cli {

int Fail(int status, std::string_view message) {
    std::fflush(stdout);  // keeps what was printed before the message ahead of it in a shared log
    std::fprintf(stderr, "tamrix: %.*s\n", static_cast<int>(message.size()), message.data());
    return status;
}

}  // namespace tamrix::cli
