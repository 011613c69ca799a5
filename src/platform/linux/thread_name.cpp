#include "platform/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace nimbo::platform {

void name_current_thread(std::string_view name) {
    // Linux keeps 15 bytes of a thread name.
    const std::string shortened(name.substr(0, 15));
    pthread_setname_np(pthread_self(), shortened.c_str());
}

}  // namespace nimbo::platform
