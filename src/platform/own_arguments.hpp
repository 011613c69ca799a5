#pragma once
#include <string>
#include <vector>

namespace nimbo::platform {

// The arguments this process was started with, without the program path.
std::vector<std::string> own_arguments();

}  // namespace nimbo::platform
