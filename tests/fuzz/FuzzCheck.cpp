/*
 * Ends the process with a stderr message when FUZZ_CHECK fails.
 */
#include <stdio.h>
#include <stdlib.h>

#include "FuzzInput.h"

namespace fuzz {

void CheckFailed(const char* file, int line, const std::string& what)
{
    fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what.c_str());
    // Keeps the [[noreturn]] promise; atexit handlers do not run.
    abort();
}

}  // namespace fuzz
