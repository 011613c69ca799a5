#pragma once

namespace nimbo::lib {

// Assembles the application on the web-view host and runs its event loop.
// Returns the process's exit code.
int run();

}  // namespace nimbo::lib
