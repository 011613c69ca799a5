#pragma once
#include <string_view>

namespace nimbo::platform {

// Names the calling thread in the system's thread list (debuggers, ps, top).
// The system may shorten the name; failures are ignored.
void name_current_thread(std::string_view name);

}  // namespace nimbo::platform
