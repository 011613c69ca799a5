#include "platform/local_time.hpp"

namespace nimbo::platform {

std::tm local_time(std::time_t moment) {
    std::tm local{};
    localtime_s(&local, &moment);
    return local;
}

}  // namespace nimbo::platform
