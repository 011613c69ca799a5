#pragma once
#include <string>
#include <vector>

namespace nimbo::testing {

// The names of this process's threads as the system lists them (Linux keeps
// the first 15 bytes of a name); unnamed threads are left out or empty.
std::vector<std::string> thread_names();

}  // namespace nimbo::testing
