/*
 * Initialises libsodium in a function-local static, so threads that arrive together wait for one
 * result.
 */
#include "base/sodium.hpp"

#include <sodium.h>

#include "base/diagnostics.hpp"

namespace nimbo::base {

void ensure_sodium() {
    // sodium_init returns 1 when the library is already initialised, which counts as ready.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        fail_fatally("libsodium could not be initialised");
    }
}

}  // namespace nimbo::base
