/* A clock that stands still, preloaded into a native program whose leet plug-in is compared with
 * another build of it: the plug-in seeds its counter from time(), and two builds choose the same
 * look-alikes only from the same seed. time() gives the seconds in TAMRIX_FIXED_CLOCK (1 when it is
 * not set). */
#include <stdlib.h>
#include <time.h>

/* The C library's header names the parameter with a name reserved to it. */
time_t time(time_t* out) {  // NOLINT(readability-inconsistent-declaration-parameter-name)
    const char* fixed = getenv("TAMRIX_FIXED_CLOCK");
    const time_t now = fixed != NULL ? (time_t)strtoll(fixed, NULL, 10) : 1;
    if (out != NULL) {
        *out = now;
    }
    return now;
}
