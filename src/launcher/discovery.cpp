#include "launcher/discovery.hpp"

namespace nimbo::launcher {

// Placeholder until installation discovery lands.
bool check_rage_installed(const platform::System&) { return false; }

}  // namespace nimbo::launcher
