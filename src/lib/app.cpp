/*
 * Prints a notice to stderr and returns exit code 1.
 */
#include "lib/app.hpp"

#include <cstdio>

namespace nimbo::lib {

int run() {
    std::fputs("The launcher window is not available in this build yet.\n", stderr);
    return 1;
}

}  // namespace nimbo::lib
