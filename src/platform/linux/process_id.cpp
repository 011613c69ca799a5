#include "platform/process_id.hpp"

#include <unistd.h>

namespace nimbo::platform {

std::int64_t current_process_id() {
    return ::getpid();
}

}  // namespace nimbo::platform
