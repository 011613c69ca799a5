#include "platform/process_id.hpp"

#include <windows.h>

namespace nimbo::platform {

std::int64_t current_process_id() {
    return GetCurrentProcessId();
}

}  // namespace nimbo::platform
