#pragma once

namespace nimbo::base {

// Starts libsodium once per process; safe from any thread and any number of
// calls. Without it there is no source of randomness and no verification the
// program could trust, so a failed start ends the process with a line on
// standard error.
void ensure_sodium();

}  // namespace nimbo::base
