#pragma once
#include <ctime>

namespace nimbo::platform {

// The broken-down local time of `moment` in the user's time zone.
std::tm local_time(std::time_t moment);

}  // namespace nimbo::platform
