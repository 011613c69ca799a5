#pragma once
#include <cstdint>

namespace nimbo::platform {

// The operating system's id of this process.
std::int64_t current_process_id();

}  // namespace nimbo::platform
